// The filter dialogs that are no menu of their own: deletion, mode, reset
// and the documentation.
#ifndef VELDRASK_MENUS_FILTER_DIALOGS_H
#define VELDRASK_MENUS_FILTER_DIALOGS_H

// Lists every filter with a running number and deletes the one chosen.
void menu_delete_filters();

// Shows the combination mode and switches it, or shows the documentation.
void menu_filter_mode();

// Removes every filter and returns to AND mode.
void menu_reset_filters();

// Writes the fixed filter documentation.
void print_filter_examples();

#endif
