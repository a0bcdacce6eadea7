// The texts the command line answers with when it asks for no run: the
// usage, the help with every option of the option table, the version.
#ifndef VELDRASK_MAIN_HELP_TEXT_H
#define VELDRASK_MAIN_HELP_TEXT_H

#include "main/command_line.h"

// Answers a command line that asks for no run: writes the help text, the
// version line or the usage text on standard output (nothing after a usage
// error, which is reported already) and returns the exit status, 0 after
// help and version, 1 after the usage, 2 after a usage error. `program` is
// the name the program was called by, written escaped.
int answer_command(const command_line& line, const char* program);

#endif
