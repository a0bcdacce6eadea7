// Text from outside the program made safe to write to the terminal.
#ifndef VELDRASK_CONSOLE_TERMINAL_TEXT_H
#define VELDRASK_CONSOLE_TERMINAL_TEXT_H

#include <string>
#include <string_view>

// Text from a log or the file system, made safe to write to a terminal:
// every byte below 0x20, 0x7F, every UTF-8 C1 control (C2 80 to C2 9F) and
// every bidirectional override or isolate (E2 80 AA to E2 80 AE, E2 81 A6 to
// E2 81 A9) becomes `\xHH` per byte, upper-case hex, as nginx escapes its
// own logs. Returns `text` itself when nothing needs escaping, else a view
// of `scratch`, which it overwrites; never allocates in the first case.
std::string_view terminal_safe(std::string_view text, std::string& scratch);

// `text` escaped as terminal_safe does, as a string of its own (for a
// message's "%s").
std::string shown_text(std::string_view text);

// The length of `text` as the precision of printf's "%.*s", an int: the
// whole length, but no more than INT_MAX, the most one printf call writes.
int printf_length(std::string_view text);

#endif
