// The one reading of the command line, for both front ends: help, version,
// the batch mode's filters and actions, and the path.
#ifndef VELDRASK_MAIN_COMMAND_LINE_H
#define VELDRASK_MAIN_COMMAND_LINE_H

#include <vector>

#include "ingest/log_loader.h"
#include "main/option_table.h"

// One action as given on the command line.
struct batch_step {
    batch_action action;
    const char* file;  // the export's file name as given; null for the other actions
};

// The front end a command line is for.
enum class front_end { dialogue, batch };

struct command_line {
    command_kind kind = command_kind::run;
    const char* path = nullptr;     // a file, a directory, or in a batch run "-" for standard input
    std::vector<batch_step> steps;  // the batch mode's actions, in the order given
    load_options load;              // the load options given
};

// The batch mode when an argument other than a load option is an option (it
// begins with '-' and is not "-" alone), except for an option that both
// front ends take (--help, -h, --version, -V) standing alone; else the
// dialogue. Never writes.
front_end front_end_of(int argc, char** argv);

// Reads the arguments after the program name for `end`. In the dialogue
// exactly one path is a run, anything else the usage. In the batch mode each
// filter is appended to the global filter set in the order given (--or or
// --or-within sets its mode); on wrong usage one "ERROR:" line that names the option is
// reported and usage_error returned, the filter set may then hold some of
// the filters. In both, --help or --version where the reading reaches it
// ends the reading. Never reads a file.
command_line read_command_line(int argc, char** argv, front_end end);

#endif
