// The command line of the batch mode: its filters, actions and input, and
// the part of the help text that describes them.
#ifndef VELDRASK_MAIN_BATCH_OPTIONS_H
#define VELDRASK_MAIN_BATCH_OPTIONS_H

#include <vector>

// What a batch run reports; every action is computed in the same pass.
enum class batch_action { count, statistics, top_ips, top_user_agents, table, export_csv };

// One action as given on the command line.
struct batch_step {
    batch_action action;
    const char* file;  // the export's file name as given; null for the other actions
};

struct batch_request {
    std::vector<batch_step> steps;  // in the order given
    const char* input = nullptr;    // a file, a directory, or "-" for standard input
};

// What the command line asks for.
enum class batch_command { run, help, version, usage_error };

// True when an argument after the program name is an option (it begins
// with '-' and is not "-" alone), except for --help, -h, --version and -V
// standing alone, which keep their meaning from before the batch mode.
bool is_batch_command_line(int argc, char** argv);

// Reads the arguments after the program name: each filter is appended to the
// global filter set in the order given (--or sets its mode), the actions and
// the input go to `request`. On wrong usage writes one "ERROR:" line that
// names the option to standard error and returns usage_error; the filter set
// may then hold some of the filters. Never reads a file.
batch_command read_batch_options(int argc, char** argv, batch_request& request);

// Writes the batch mode's part of the help text, with examples.
void print_batch_help(const char* program);

#endif
