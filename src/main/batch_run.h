// The batch mode's single pass over its input.
#ifndef VELDRASK_MAIN_BATCH_RUN_H
#define VELDRASK_MAIN_BATCH_RUN_H

#include "main/batch_options.h"

// Loads the request's input a window of records at a time, hands the
// passing records of each window to every action, and then writes the
// actions' reports on standard output in the order given. Uses the global
// filter set as the command line left it. Returns the exit status: 0, or 1
// when nothing could be read, a line ended the load, or an output could not
// be written (each with its error on standard error).
int run_batch(const batch_request& request);

#endif
