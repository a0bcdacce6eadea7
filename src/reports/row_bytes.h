// The moves of fixed texts and of bytes already written that the export's
// rows are put together from.
#ifndef VELDRASK_REPORTS_ROW_BYTES_H
#define VELDRASK_REPORTS_ROW_BYTES_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ingest/byte_block.h"

// Writes a fixed text without its terminator at `out`; returns the end.
template <std::size_t N>
char* put_fixed(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// Appends the bytes of [begin, end), which lie earlier in the same row;
// returns the end.
inline char* put_again(char* out, const char* begin, const char* end) {
    const auto length = static_cast<std::size_t>(end - begin);
    std::memcpy(out, begin, length);
    return out + length;
}

// Copies `text` from `at` on to `out` a whole block at a time, up to the
// first byte that `stops` marks in its block (bit k for byte k, as bits_of
// gives them) or up to the last whole block within `readable`;
// moves `out` past the copy and returns the position it reached. A block
// is always stored whole, so `out` needs BLOCK_BYTES of room past the copy.
template <class Stops>
[[gnu::always_inline]] inline std::size_t copy_to_stop(char*& out, const unsigned char* text,
                                                       std::size_t at, std::size_t readable,
                                                       Stops stops) {
    while (at + BLOCK_BYTES <= readable) {
        const byte_block block = load_block(text + at);
        std::memcpy(out, &block, BLOCK_BYTES);
        const uint32_t stopped = stops(block);
        if (stopped != 0) {
            const auto kept = static_cast<std::size_t>(std::countr_zero(stopped));
            out += kept;
            return at + kept;
        }
        out += BLOCK_BYTES;
        at += BLOCK_BYTES;
    }
    return at;
}

#endif
