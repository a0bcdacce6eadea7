#ifndef VELDRASK_REPORTS_TEXT_HASH_H
#define VELDRASK_REPORTS_TEXT_HASH_H

// How the tally reads a text: the length and hash of a field's text taken a
// word or a block at a time, and the comparison of two texts of a length.
// It lives in a header so that the tally's adds get it inlined.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "ingest/byte_block.h"

inline constexpr std::size_t WORD_BYTES = sizeof(uint64_t);
inline constexpr uint64_t LOW_BITS = 0x0101010101010101ULL;
inline constexpr uint64_t HIGH_BITS = 0x8080808080808080ULL;

// Flags the zero bytes of a word read on a little-endian machine: the
// lowest flag marks its first zero byte; flags above it may be wrong.
inline uint64_t zero_bytes(uint64_t word) {
    return (word - LOW_BITS) & ~word & HIGH_BITS;
}

// The position of the first zero byte of a word whose flags are `zeros`.
inline std::size_t first_zero(uint64_t zeros) {
    return static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
}

// The first `bytes` bytes (fewer than 8) of a word read on a little-endian
// machine, the others zero.
inline uint64_t low_bytes(uint64_t word, std::size_t bytes) {
    return word & ((uint64_t{1} << (8 * bytes)) - 1);
}

inline uint64_t hash_step(uint64_t h, uint64_t word) {
    return (h ^ word) * 0x9e3779b97f4a7c15ULL;
}

inline uint64_t hash_finish(uint64_t h, std::size_t length) {
    h ^= length;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 32;
    return h;
}

// The hash of a text shorter than two words, from the two words that hold
// it zero-filled. Texts of two words or more are hashed by measure_text.
inline uint32_t short_hash(uint64_t first, uint64_t second) {
    return static_cast<uint32_t>(
        hash_finish((first * 0x9e3779b97f4a7c15ULL) ^ (second * 0xc2b2ae3d27d4eb4fULL), 0));
}

struct measured_text {
    std::size_t length;
    uint64_t hash;
};

// The hash of a longer text, word by word in two lanes: the words at even
// positions go into one chain of multiplications and those at odd ones into
// another, so that each multiplication waits only for the one two words
// back. The word after the last whole word is its rest zero-filled (zero
// when the length is a multiple of 8), so the hash depends only on the text.
struct lane_hash {
    uint64_t even = 0;
    uint64_t odd = 0;

    // The words at positions 2k and 2k + 1.
    void pair(uint64_t first, uint64_t second) {
        even = hash_step(even, first);
        odd = hash_step(odd, second);
    }
    void step(std::size_t position, uint64_t word) {
        if (position % 2 == 0) {
            even = hash_step(even, word);
        } else {
            odd = hash_step(odd, word);
        }
    }
    uint64_t finish(std::size_t length) const {
        return hash_finish(even ^ (odd * 0xc2b2ae3d27d4eb4fULL), length);
    }
};

// The length of a field's text and its hash, in one pass: a block of two
// words is read and searched at a time, and hashed as it is read.
inline measured_text measure_text(const char* field, std::size_t capacity) {
    lane_hash h;
    std::size_t at = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; at + BLOCK_BYTES <= capacity; at += BLOCK_BYTES) {
            const uint32_t zeros = bits_of(load_block(field + at) == 0);
            const uint64_t first = load_word(field + at);
            const uint64_t second = load_word(field + at + WORD_BYTES);
            if (zeros == 0) {
                h.pair(first, second);
                continue;
            }
            const auto in_block = static_cast<std::size_t>(std::countr_zero(zeros));
            if (in_block < WORD_BYTES) {
                h.step(at / WORD_BYTES, low_bytes(first, in_block));
            } else {
                h.pair(first, low_bytes(second, in_block - WORD_BYTES));
            }
            return {at + in_block, h.finish(at + in_block)};
        }
    }
    // What the words left, byte by byte, cut into words the same way.
    uint64_t tail = 0;
    std::size_t in_tail = 0;
    for (; at < capacity && field[at] != '\0'; ++at) {
        if (in_tail == WORD_BYTES) {
            h.step(at / WORD_BYTES - 1, tail);
            tail = 0;
            in_tail = 0;
        }
        tail |= uint64_t{static_cast<unsigned char>(field[at])} << (8 * in_tail++);
    }
    if (in_tail == WORD_BYTES) {
        h.step(at / WORD_BYTES - 1, tail);
        tail = 0;
    }
    h.step(at / WORD_BYTES, tail);
    return {at, h.finish(at)};
}

// Whether two texts of `length` bytes, at least a block, are the same. The
// last block is compared whole, overlapping the one before when the length
// is no multiple of a block, and the differences of all blocks are gathered
// before a single test: the texts compared are mostly the same.
inline bool same_bytes(const char* a, const char* b, std::size_t length) {
    byte_block differ = load_block(a + length - BLOCK_BYTES) ^ load_block(b + length - BLOCK_BYTES);
    for (std::size_t at = 0; at + BLOCK_BYTES <= length; at += BLOCK_BYTES) {
        differ |= load_block(a + at) ^ load_block(b + at);
    }
    return bits_of(differ != 0) == 0;
}

#endif
