// The batch mode: its command line and its single pass over its input.
#ifndef VELDRASK_MAIN_BATCH_RUN_H
#define VELDRASK_MAIN_BATCH_RUN_H

// Reads the command line for the batch mode, with only errors written, on
// standard error, from here on. Answers help, version and usage errors;
// otherwise loads the input a window of records at a time, hands the
// passing records of each window to every action, and then writes the
// actions' reports on standard output in the order given. Returns the exit
// status: 0 (also after help and version); 1 when nothing could be read, a
// line ended the load, or an output could not be written (each with its
// error on standard error); 2 on wrong usage.
int run_batch(int argc, char** argv, const char* program);

#endif
