#ifndef VELDRASK_INGEST_BYTE_BLOCK_H
#define VELDRASK_INGEST_BYTE_BLOCK_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Sixteen bytes compared at once: the searches of the line parser and of the
// filter evaluation look at a block of text per step instead of a byte.
// Eight-byte words serve the number reading, address comparison and hashing.
typedef unsigned char byte_block __attribute__((vector_size(16)));
inline constexpr std::size_t BLOCK_BYTES = sizeof(byte_block);

// The sixteen bytes at `p`, which need not be aligned; all must be readable.
template <class Byte>
inline byte_block load_block(const Byte* p) {
    static_assert(sizeof(Byte) == 1);
    byte_block b;
    std::memcpy(&b, p, BLOCK_BYTES);
    return b;
}

// The eight bytes at `p` as one word, first byte lowest on this machine's
// order; `p` need not be aligned.
template <class Byte>
inline uint64_t load_word(const Byte* p) {
    static_assert(sizeof(Byte) == 1);
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Bit k set when byte k of a comparison result is set.
inline uint32_t bits_of(byte_block compared) {
#if defined(__SSE2__)
    return static_cast<uint32_t>(_mm_movemask_epi8(reinterpret_cast<__m128i>(compared)));
#else
    uint32_t bits = 0;
    for (std::size_t k = 0; k < BLOCK_BYTES; ++k) bits |= uint32_t{compared[k] != 0} << k;
    return bits;
#endif
}

#endif
