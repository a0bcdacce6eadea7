#ifndef VELDRASK_INGEST_TEXT_FIELD_H
#define VELDRASK_INGEST_TEXT_FIELD_H

// The one bounded copy into a fixed text field of a record or a filter, and
// the move of bytes beneath it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "ingest/byte_block.h"

// Copies n bytes, 1 <= n < 2 * sizeof(T), as two possibly overlapping
// moves of a T.
template <class T>
void copy_two(char* dest, const char* src, std::size_t n) {
    T head;
    T tail;
    std::memcpy(&head, src, sizeof head);
    std::memcpy(&tail, src + n - sizeof tail, sizeof tail);
    std::memcpy(dest, &head, sizeof head);
    std::memcpy(dest + n - sizeof tail, &tail, sizeof tail);
}

// Copies [begin, end) to `dest` and terminates it there; returns end. Reads
// and writes only the bytes it copies, and dest needs room for them and the
// terminator. Texts of fields are short, so the bytes are moved here in
// blocks and words: a library call, or the string instructions a compiler
// puts in its place, cost more than the copy. Kept out of line, as one
// copy serves every caller.
[[gnu::noinline]] inline const char* copy_text(char* dest, const char* begin, const char* end) {
    auto length = static_cast<std::size_t>(end - begin);
    if (length >= BLOCK_BYTES) {
        std::size_t k = 0;
        for (; k + BLOCK_BYTES < length; k += BLOCK_BYTES) {
            byte_block b = load_block(begin + k);
            std::memcpy(dest + k, &b, BLOCK_BYTES);
        }
        byte_block last = load_block(begin + length - BLOCK_BYTES);
        std::memcpy(dest + length - BLOCK_BYTES, &last, BLOCK_BYTES);
    } else if (length >= 8) {
        copy_two<uint64_t>(dest, begin, length);
    } else if (length >= 4) {
        copy_two<uint32_t>(dest, begin, length);
    } else {
        for (std::size_t k = 0; k < length; ++k) dest[k] = begin[k];
    }
    dest[length] = '\0';
    return end;
}

// Copies `text` into a fixed text field, cut to the field's width less one
// byte and always terminated; the bytes after the terminator are left as
// they were. The width comes from the field's type, so a call can never
// name the wrong size.
template <std::size_t N>
void copy_to_field(char (&field)[N], std::string_view text) {
    static_assert(N >= 1, "a text field holds at least its terminator");
    const std::size_t length = text.size() < N - 1 ? text.size() : N - 1;
    copy_text(field, text.data(), text.data() + length);
}

// The text of a fixed text field: its bytes before the terminator, or all of
// them when it has none.
template <std::size_t N>
std::string_view field_view(const char (&field)[N]) {
    return {field, strnlen(field, N)};
}

// The same for a zero-terminated text, read no further than the field holds.
template <std::size_t N>
void copy_to_field(char (&field)[N], const char* text) {
    copy_to_field(field, std::string_view(text, strnlen(text, N - 1)));
}

#endif
