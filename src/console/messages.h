// The one error output of the program, and where its other messages go.
#ifndef VELDRASK_CONSOLE_MESSAGES_H
#define VELDRASK_CONSOLE_MESSAGES_H

#include <cstdio>

// Where the program's messages go, set once by each front end: the dialogue
// writes every message on standard output; a batch run writes only the
// errors and the notes on inputs it did not get, on standard error, so that
// standard output holds its reports alone.
enum class message_voice {
    dialogue,     // everything on standard output
    errors_only,  // errors and notices on standard error, nothing else
};
void set_message_voice(message_voice voice);  // dialogue at start
// An informational message: written in the dialogue, dropped in a batch run.
[[gnu::format(printf, 1, 2)]] void report_info(const char* format, ...);
// An error: on standard output in the dialogue, on standard error in a batch run.
[[gnu::format(printf, 1, 2)]] void report_error(const char* format, ...);
// A note on an input passed over (a file skipped whole): on standard output
// in the dialogue, on standard error in a batch run, so that a script learns
// of every input it did not get.
[[gnu::format(printf, 1, 2)]] void report_notice(const char* format, ...);
// The system's reason for the error just written: on standard error in a
// batch run, dropped in the dialogue.
[[gnu::format(printf, 1, 2)]] void report_reason(const char* format, ...);
// The stream errors go to (stdout or stderr, by the voice).
std::FILE* error_stream();
// A function called before every message, so that a line drawn in place
// (the load's progress line) is erased first; nullptr for none.
void set_before_message(void (*erase)());

#endif
