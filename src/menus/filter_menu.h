// The filter management menu and the filter-setting menu.
#ifndef VELDRASK_MENUS_FILTER_MENU_H
#define VELDRASK_MENUS_FILTER_MENU_H

// The filter management menu; returns when the user chooses to go back.
void menu_filter_management();

// The filter-setting menu with its dialog for each kind of filter; returns
// when the user chooses to go back.
void menu_set_filters();

#endif
