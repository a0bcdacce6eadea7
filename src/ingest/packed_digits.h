#ifndef VELDRASK_INGEST_PACKED_DIGITS_H
#define VELDRASK_INGEST_PACKED_DIGITS_H

// Decimal numbers read from the ASCII digits of a line: up to eight digits at
// once from one word, byte by byte where that does not apply. Every reader
// holds a value at the largest 32-bit (or for the body bytes 64-bit) number
// instead of overflowing. They
// live in a header so that the parser's walk gets them inlined.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "ingest/byte_block.h"
#include "ingest/field_scan.h"

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the digits at p into `field`, held at the largest 32-bit value;
// returns the position after them.
inline const char* read_number(const char* p, int32_t& field) {
    constexpr int64_t largest = std::numeric_limits<int32_t>::max();
    int64_t value = 0;  // never above largest, so value * 10 + 9 cannot overflow
    for (; is_digit(*p); ++p) value = std::min(value * 10 + (*p - '0'), largest);
    field = static_cast<int32_t>(value);
    return p;
}

// Reads the digits at p into `field`, held at the largest 64-bit value;
// `held` tells whether it had to be. Returns the position after them.
inline const char* read_long_number(const char* p, int64_t& field, bool& held) {
    constexpr uint64_t largest = std::numeric_limits<int64_t>::max();
    uint64_t value = 0;
    held = false;
    for (; is_digit(*p); ++p) {
        const auto digit = static_cast<uint64_t>(*p - '0');
        if (value > (largest - digit) / 10) {
            value = largest;
            held = true;
        } else {
            value = value * 10 + digit;
        }
    }
    field = static_cast<int64_t>(value);
    return p;
}

// '0' (0x30) in each of the eight bytes of a word.
inline constexpr uint64_t ASCII_ZEROS = 0x3030303030303030u;

// The value of the first `digits` bytes of `word` (1 to 8, all ASCII digits,
// the first byte lowest, as load_word gives them on a little-endian machine).
inline uint32_t digits_value(uint64_t word, unsigned digits) {
    // Each byte to its digit's value (0 to 9), then moved up so that the
    // number's last digit is the top byte: the bytes after the number drop
    // out at the top and zeros, as leading zeros, come in below. Read from
    // the lowest byte up, the word now holds eight digits, most significant
    // first.
    uint64_t value = ((word - ASCII_ZEROS) & 0x0F0F0F0F0F0F0F0Fu) << (64 - 8 * digits);
    // Then neighbours are combined, the lower one being the more significant:
    // 2561 = 10 * 2^8 + 1 adds ten times each byte to the byte above it, and
    // the shift brings that sum (at most 99) down; every other byte now holds
    // a two-digit number. The products' bits above 64 carry nothing kept.
    value = (value * 2561) >> 8;
    // 6553601 = 100 * 2^16 + 1 does the same for those pairs in 16-bit lanes,
    // giving two four-digit numbers (at most 9999) in every other lane ...
    value = ((value & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
    // ... and 42949672960001 = 10000 * 2^32 + 1 for the two 32-bit halves,
    // giving the eight-digit number in the low half.
    value = ((value & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
    return static_cast<uint32_t>(value);
}

// Bit k set when byte k of the block is an ASCII digit.
inline uint32_t digits_in(byte_block b) {
    const byte_block digit_values = b - static_cast<unsigned char>('0');
    return bits_of(digit_values <= 9);
}

// read_number for a number with eight bytes readable from p (p <= line.end),
// as the fields of a line mostly are: its first eight bytes are tested and
// converted at once. Kept out of line, as the walk calls it only for numbers
// shaped unlike those of nearly every line.
[[gnu::noinline]] inline const char* read_short_number(const line_span& line, const char* p,
                                                       int32_t& field) {
    if constexpr (std::endian::native == std::endian::little) {
        if (line.end - p >= 7) {
            const uint64_t word = load_word(p);
            constexpr uint64_t HIGH_NIBBLES = 0xF0F0F0F0F0F0F0F0u;
            // A byte is a digit (0x30 to 0x39) when its high nibble is 3, both
            // before and after adding 6: 0x3A to 0x3F become 0x40 to 0x45. A
            // carry out of a byte comes only from a byte that is no digit, so
            // it can spoil only bytes after the first one that is no digit.
            uint64_t not_digits = ((word & HIGH_NIBBLES) ^ ASCII_ZEROS) |
                                  (((word + 0x0606060606060606u) & HIGH_NIBBLES) ^ ASCII_ZEROS);
            if (not_digits != 0) {
                auto digits = static_cast<unsigned>(std::countr_zero(not_digits)) / 8;
                if (digits == 0) {
                    field = 0;
                    return p;
                }
                field = static_cast<int32_t>(digits_value(word, digits));
                return p + digits;
            }
        }
    }
    return read_number(p, field);
}

#endif
