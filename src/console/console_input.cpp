// Reading numbers, tokens and line ends from the console, bounded.
#include "console/console_input.h"

#include <limits>

namespace {

std::FILE* console = stdin;

// Opens and closes a text answer that keeps its blanks.
constexpr int QUOTE = '"';

bool is_white_space(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The first byte after any white space and empty lines; EOF when the input
// has ended first.
int first_byte_after_white_space() {
    int c;
    do {
        c = std::getc(console);
    } while (is_white_space(c));
    return c;
}

}  // namespace

void set_console_input(std::FILE* stream) {
    console = stream;
}

void clear_input_buffer() {
    int c;
    do {
        c = std::getc(console);
    } while (c != '\n' && c != EOF);
}

int32_t read_safe_integer() {
    int c = first_byte_after_white_space();
    if (c == EOF) throw end_of_input{};

    bool negative = c == '-';
    if (c == '-' || c == '+') c = std::getc(console);
    bool any_digit = false;
    bool in_range = true;
    int64_t magnitude = 0;
    constexpr int64_t limit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    for (; c >= '0' && c <= '9'; c = std::getc(console)) {
        any_digit = true;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit) {
            in_range = false;
            magnitude = limit;  // keeps the arithmetic bounded; the value is refused
        }
    }
    if (c != EOF) std::ungetc(c, console);
    clear_input_buffer();

    if (!any_digit) {
        if (std::feof(console)) throw end_of_input{};
        return NO_NUMBER;
    }
    int64_t value = negative ? -magnitude : magnitude;
    if (!in_range || value > std::numeric_limits<int32_t>::max()) return NO_NUMBER;
    return static_cast<int32_t>(value);
}

bool read_token(char* dest, std::size_t size) {
    int c = first_byte_after_white_space();
    if (c == EOF) throw end_of_input{};
    const bool quoted = c == QUOTE;
    if (quoted) c = std::getc(console);
    // A quoted text ends at its closing quote or the line feed, a token at
    // white space.
    auto ends = [quoted](int byte) {
        return byte == EOF || (quoted ? byte == QUOTE || byte == '\n' : is_white_space(byte));
    };
    std::size_t length = 0;
    for (; !ends(c) && length + 1 < size; c = std::getc(console)) {
        dest[length++] = static_cast<char>(c);
    }
    // An answer longer than the field: the rest of it answers nothing.
    while (!ends(c)) c = std::getc(console);
    dest[length] = '\0';
    if (quoted && length == 0) {
        if (c != '\n' && c != EOF) clear_input_buffer();
        return false;
    }
    // The closing quote belongs to the answer; the white space or line
    // feed that ended it stays in the input.
    if (c != EOF && !(quoted && c == QUOTE)) std::ungetc(c, console);
    return true;
}
