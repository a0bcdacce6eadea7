// The console input: every read of what the user types goes through here.
#ifndef VELDRASK_CONSOLE_CONSOLE_INPUT_H
#define VELDRASK_CONSOLE_CONSOLE_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// Thrown by the reads below when standard input has ended before they could
// read anything; the main loop catches it and ends the program in order.
struct end_of_input {};

// The answer of read_safe_integer when the line held no number it takes;
// a typed -1 reads the same.
inline constexpr int32_t NO_NUMBER = -1;

// Reads one decimal integer (leading white space and empty lines skipped,
// optional sign), then drops the rest of the line. Returns NO_NUMBER when no
// number was read or it lies outside the 32-bit range. Throws end_of_input
// when the input ended without a number.
int32_t read_safe_integer();

// Drops input up to and including the next line end, or to the end of input.
void clear_input_buffer();

// Reads one answer, white space and empty lines before it skipped, its
// first size - 1 bytes at most into `dest` (terminated). An answer whose
// first byte is '"' is the text up to the next '"' (both dropped), or
// without one up to the line feed; any other is a token of non-white-space
// bytes. The rest of a longer answer is dropped (a closing quote with it);
// the rest of the line after it stays in the input. Returns false for an
// empty quoted text (`""` or a lone `"`), the rest of its line dropped.
// Throws end_of_input when nothing could be read. Requires size >= 2.
[[nodiscard]] bool read_token(char* dest, std::size_t size);

// The stream the reads above use: standard input unless replaced (for
// driving the dialogue from memory).
void set_console_input(std::FILE* stream);

#endif
