// The display and export menu.
#ifndef VELDRASK_MENUS_DISPLAY_MENU_H
#define VELDRASK_MENUS_DISPLAY_MENU_H

#include <cstdint>

inline constexpr int32_t LARGE_DISPLAY_LIMIT = 1000;

// The display and export menu; returns when the user chooses to go back.
void menu_show_entries();

#endif
