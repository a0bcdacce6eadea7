#ifndef VELDRASK_INGEST_FIELD_SCAN_H
#define VELDRASK_INGEST_FIELD_SCAN_H

// The line parser's searches and copies: where the next stop byte of a line
// stands, looked for sixteen bytes at a time, and the copy of a field into a
// record that rides on that search. None of them loads a byte past the
// line's terminating zero. They live in a header so that the parser's walk
// gets them inlined.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ingest/byte_block.h"
#include "ingest/text_field.h"

// A line whose text ends at `end`, which holds its terminating zero; a zero
// byte before it ends the text just the same.
struct line_span {
    const char* begin;
    const char* end;
};

// 1 for a blank or a tab, else 0.
inline int is_space(char c) {
    return c == ' ' || c == '\t' ? 1 : 0;
}

// The first position at or after `p` that holds no blank or tab.
inline const char* skip_spaces(const char* p) {
    while (is_space(*p)) ++p;
    return p;
}

// Past the byte `expected` when it stands at p; p otherwise.
inline const char* pass_if(const char* p, char expected) {
    return *p == expected ? p + 1 : p;
}

// Bit k set when byte k of the block is zero or one of the stops.
template <char... Stops>
uint32_t stops_in(byte_block b) {
    return bits_of(((b == 0) | ... | (b == static_cast<unsigned char>(Stops))));
}

// Whether c is zero or one of the stops.
template <char... Stops>
bool is_stop(char c) {
    return c == '\0' || ((c == Stops) || ...);
}

// The first position at or after p (p <= line.end) that holds a zero byte or
// one of the stops; at most line.end.
template <char... Stops>
const char* find_stop(const line_span& line, const char* p) {
    // Whole blocks while sixteen bytes up to and with the terminator remain.
    for (; static_cast<std::size_t>(line.end - p) >= BLOCK_BYTES - 1; p += BLOCK_BYTES) {
        if (uint32_t bits = stops_in<Stops...>(load_block(p)); bits != 0) {
            return p + std::countr_zero(bits);
        }
    }
    // The rest lies in the last sixteen bytes of the line, if it has as many;
    // the terminator there guarantees a hit.
    if (static_cast<std::size_t>(line.end - line.begin) >= BLOCK_BYTES - 1) {
        const char* last = line.end - (BLOCK_BYTES - 1);
        uint32_t bits = stops_in<Stops...>(load_block(last)) >> (p - last);
        return p + std::countr_zero(bits);
    }
    while (!is_stop<Stops...>(*p)) ++p;
    return p;
}

// find_stop for a stop that mostly lies within `Blocks` blocks (1 to 4) of p:
// they are tested at once, so that the search takes the same way for most
// lines.
template <std::size_t Blocks, char... Stops>
const char* find_near_stop(const line_span& line, const char* p) {
    static_assert(Blocks >= 1 && Blocks <= 4);
    constexpr std::size_t NEAR_BYTES = Blocks * BLOCK_BYTES;
    if (static_cast<std::size_t>(line.end - p) < NEAR_BYTES - 1) {
        return find_stop<Stops...>(line, p);
    }
    uint64_t bits = 0;
    for (std::size_t b = 0; b < NEAR_BYTES; b += BLOCK_BYTES) {
        bits |= uint64_t{stops_in<Stops...>(load_block(p + b))} << b;
    }
    if (bits != 0) return p + std::countr_zero(bits);
    return find_stop<Stops...>(line, p + NEAR_BYTES);
}

// Copies from src up to the first zero byte or stop into `field`, cut to its
// width less one byte, and terminates it; returns the position of that zero
// byte or stop, whether or not the field held all before it.
//
// Each block the search loads is stored into the field at once while it fits
// there, so a field of usual length is copied by its search. Unlike
// copy_to_field, it writes past the terminator: the bytes of the field after
// it then hold what followed in the line. `Step` blocks (1 or 2) are tested
// at a time: two for fields that mostly span more than one.
template <std::size_t Step, char... Stops, std::size_t N>
[[gnu::always_inline]] inline const char* copy_field(const line_span& line, char (&field)[N],
                                                     const char* src) {
    static_assert(Step == 1 || Step == 2);
    constexpr std::size_t STEP_BYTES = Step * BLOCK_BYTES;
    char* const dest = field;
    const auto readable = static_cast<std::size_t>(line.end - src) + 1;
    const std::size_t whole = std::min(N, readable) & ~(BLOCK_BYTES - 1);
    auto end_field = [dest, src](std::size_t length) {
        dest[length] = '\0';
        return src + length;
    };
    std::size_t k = 0;
    // Whole steps, then a single block, while they fit both the line and the
    // field; so a stop found there lies within the field.
    for (; k + STEP_BYTES <= whole; k += STEP_BYTES) {
        uint32_t bits = 0;
        for (std::size_t b = 0; b < STEP_BYTES; b += BLOCK_BYTES) {
            const byte_block block = load_block(src + k + b);
            std::memcpy(dest + k + b, &block, BLOCK_BYTES);
            bits |= stops_in<Stops...>(block) << b;
        }
        if (bits != 0) return end_field(k + static_cast<std::size_t>(std::countr_zero(bits)));
    }
    if (k < whole) {
        const byte_block block = load_block(src + k);
        std::memcpy(dest + k, &block, BLOCK_BYTES);
        if (uint32_t bits = stops_in<Stops...>(block); bits != 0) {
            return end_field(k + static_cast<std::size_t>(std::countr_zero(bits)));
        }
        k += BLOCK_BYTES;
    }
    if (k > 0 && readable <= N) {
        // Less than a block of the line is left, all of it in the field: the
        // block that ends at the terminator holds it, and a stop for sure.
        const char* last = line.end - (BLOCK_BYTES - 1);
        const auto offset = static_cast<std::size_t>(last - src);
        const byte_block b = load_block(last);
        std::memcpy(dest + offset, &b, BLOCK_BYTES);
        const auto first_stop = static_cast<std::size_t>(std::countr_zero(stops_in<Stops...>(b)));
        return end_field(offset + first_stop);
    }
    const char* stop = find_stop<Stops...>(line, src + k);
    const auto length = std::min(static_cast<std::size_t>(stop - src), N - 1);
    if (length >= k) {
        copy_text(dest + k, src + k, src + length);
    } else {
        dest[length] = '\0';  // the stored blocks filled the field
    }
    return stop;
}

#endif
