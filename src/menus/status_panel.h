// The status panel written before every menu.
#ifndef VELDRASK_MENUS_STATUS_PANEL_H
#define VELDRASK_MENUS_STATUS_PANEL_H

// Writes the panel shown before every menu: preview, store status, active
// filters as expressions, and the number of passing records.
void show_status();

#endif
