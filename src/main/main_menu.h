// The main loop of the program.
#ifndef VELDRASK_MAIN_MAIN_MENU_H
#define VELDRASK_MAIN_MAIN_MENU_H

// Runs the main menu until the user ends the program or the input ends,
// then writes "Programmende". Leaves the store for the caller to release.
void run_main_loop();

#endif
