// The whole run of the program, from the arguments to the exit status.
#ifndef VELDRASK_MAIN_PROGRAM_H
#define VELDRASK_MAIN_PROGRAM_H

// The whole program: the front end the arguments call for, then the batch
// run or the dialogue (loading, main loop, release). Returns the exit status.
int run_program(int argc, char** argv);

#endif
