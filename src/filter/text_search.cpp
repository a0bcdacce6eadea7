// Folding a pattern for the search, bounding a plain text, and the search
// over plain texts.
#include "filter/text_search.h"

#include <cstring>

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

}  // namespace

void fold_pattern(const char* pattern, folded_pattern& out) {
    std::size_t length = 0;
    while (length < PATTERN_LIMIT && pattern[length] != '\0') {
        const unsigned char c = fold(static_cast<unsigned char>(pattern[length]));
        out.bytes[length] = c;
        out.case_bits[length] = is_lower(c) ? CASE_BIT : 0;
        ++length;
    }
    out.length = length;
    std::memset(out.bytes + length, 0, sizeof out.bytes - length);
    std::memset(out.case_bits + length, 0, sizeof out.case_bits - length);
    out.first = byte_block{} + out.bytes[0];
    out.first_bits = byte_block{} + out.case_bits[0];
    out.second = byte_block{} + out.bytes[1];
    out.second_bits = byte_block{} + out.case_bits[1];
}

text_span bounded_text(const char* text) {
    const std::size_t length = strnlen(text, TEXT_LIMIT);
    return {reinterpret_cast<const unsigned char*>(text), length, length};
}

int search_in_string(const char* text, const char* pattern) {
    folded_pattern folded;
    fold_pattern(pattern, folded);
    return occurs_in(bounded_text(text), folded) ? 1 : 0;
}
