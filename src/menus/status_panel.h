// The status panel written before every menu.
#ifndef VELDRASK_MENUS_STATUS_PANEL_H
#define VELDRASK_MENUS_STATUS_PANEL_H

#include <cstdint>

// Writes the panel shown before every menu: preview, store status, active
// filters as expressions, and the number of passing records.
void show_status();

// Writes the panel's result line: `passing` of `record_count` records pass.
void print_result_count(int32_t passing, int32_t record_count);

#endif
