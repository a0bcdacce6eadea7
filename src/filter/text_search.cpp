// Folding a pattern for the search, bounding a plain text, and the search
// over plain texts.
#include "filter/text_search.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned char CASE_BIT = 0x20;  // 'A' | CASE_BIT == 'a'

constexpr bool is_upper(unsigned char c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool is_lower(unsigned char c) {
    return c >= 'a' && c <= 'z';
}
constexpr unsigned char fold(unsigned char c) {
    return is_upper(c) ? static_cast<unsigned char>(c | CASE_BIT) : c;
}

// A pattern of any length folded into memory of its own.
struct any_folded_pattern {
    // Carries the member names of folded_pattern, because occurs_in and its helpers are templates
    // that read either type; the pointers borrow memory that must outlive the search.
    std::size_t length;
    pattern_head head;
    const unsigned char* bytes;
    const unsigned char* case_bits;
    const uint32_t* border;
};

}  // namespace

void fold_bytes(const char* pattern, std::size_t length, unsigned char* bytes,
                unsigned char* case_bits, std::size_t room) {
    for (std::size_t k = 0; k < length; ++k) {
        const unsigned char c = fold(static_cast<unsigned char>(pattern[k]));
        bytes[k] = c;
        // Only letters get the bit: set for a '`' (0x60) in the pattern, it would let '@' (0x40)
        // match too.
        case_bits[k] = is_lower(c) ? CASE_BIT : 0;
    }
    // The zeros matter to later readers: head_of takes bytes[1] even of a one-byte pattern, and
    // matches_at loads whole blocks past the end.
    std::memset(bytes + length, 0, room - length);
    std::memset(case_bits + length, 0, room - length);
}

pattern_head head_of(const unsigned char* bytes, const unsigned char* case_bits,
                     std::size_t length) {
    // For "abaa" the walk stops at 1, the 'b'; for "aaaa" it reaches 0 and falls back to the last
    // position, 3.
    std::size_t third = length > 0 ? length - 1 : 0;
    while (third > 0 && bytes[third] == bytes[0]) --third;
    if (third == 0 && length > 0) third = length - 1;
    return {byte_block{} + bytes[0],
            byte_block{} + case_bits[0],
            byte_block{} + bytes[1],
            byte_block{} + case_bits[1],
            byte_block{} + bytes[third],
            byte_block{} + case_bits[third],
            third};
}

text_span bounded_text(const char* text) {
    const std::size_t length = std::strlen(text);
    // Readable ends with the length, so no block load passes the terminator.
    return {reinterpret_cast<const unsigned char*>(text), length, length};
}

void fill_borders(const unsigned char* bytes, std::size_t length, uint32_t* border) {
    border[0] = 0;
    if (length > 0) border[1] = 0;
    // b is the border length of the first k bytes. "abab" gives border 0, 0, 0, 1, 2 for lengths 0
    // to 4.
    for (std::size_t k = 1, b = 0; k < length; ++k) {
        while (b > 0 && bytes[k] != bytes[b]) b = border[b];
        if (bytes[k] == bytes[b]) ++b;
        border[k + 1] = static_cast<uint32_t>(b);
    }
}

int search_in_string(const char* text, const char* pattern) {
    const std::size_t length = std::strlen(pattern);
    const std::size_t room = folded_room(length);
    // One allocation holds both arrays: folded bytes in the first half, case bits in the second.
    std::vector<unsigned char> folded(2 * room);
    fold_bytes(pattern, length, folded.data(), folded.data() + room, room);
    std::vector<uint32_t> border(length + 1);
    fill_borders(folded.data(), length, border.data());
    const any_folded_pattern p{length, head_of(folded.data(), folded.data() + room, length),
                               folded.data(), folded.data() + room, border.data()};
    return occurs_in(bounded_text(text), p) ? 1 : 0;
}
