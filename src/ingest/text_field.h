#ifndef VELDRASK_INGEST_TEXT_FIELD_H
#define VELDRASK_INGEST_TEXT_FIELD_H

#include <cstddef>
#include <cstring>
#include <string_view>

// Copies `text` into a fixed text field, cut to the field's width less one
// byte and always terminated. The width comes from the field's type, so a
// call can never name the wrong size.
template <std::size_t N>
void copy_to_field(char (&field)[N], std::string_view text) {
    static_assert(N >= 1, "a text field holds at least its terminator");
    const std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
    if (length > 0) std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// The same for a zero-terminated text, read no further than the field holds.
template <std::size_t N>
void copy_to_field(char (&field)[N], const char* text) {
    copy_to_field(field, std::string_view(text, strnlen(text, N - 1)));
}

#endif
