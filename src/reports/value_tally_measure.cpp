// The tally's measuring: a text's length, its words as a slot holds them,
// and its hash, in as few passes over its bytes as its field allows.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "ingest/byte_block.h"
#include "reports/value_tally.h"

namespace {

constexpr std::size_t WORD = sizeof(uint64_t);
constexpr uint64_t LOW_BITS = 0x0101010101010101ULL;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ULL;
constexpr bool IS_LITTLE_ENDIAN = std::endian::native == std::endian::little;

// Flags the zero bytes of a word read on a little-endian machine: the
// lowest flag marks its first zero byte; flags above it may be wrong.
uint64_t zero_bytes(uint64_t word) {
    return (word - LOW_BITS) & ~word & HIGH_BITS;
}

// The position of the first zero byte of a word whose flags are `zeros`.
std::size_t first_zero(uint64_t zeros) {
    return static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
}

// The first `bytes` bytes (fewer than 8) of a word read on a little-endian
// machine, the others zero.
uint64_t low_bytes(uint64_t word, std::size_t bytes) {
    return word & ((uint64_t{1} << (8 * bytes)) - 1);
}

// The `bytes` bytes (fewer than 8) at `p` as a word, zero-filled, in their
// order in memory; `readable` bytes from `p` on may be loaded.
uint64_t rest_word(const char* p, std::size_t bytes, std::size_t readable) {
    if (IS_LITTLE_ENDIAN && readable >= WORD) return low_bytes(load_word(p), bytes);
    uint64_t word = 0;
    std::memcpy(&word, p, bytes);
    return word;
}

// The bytes of a block before position `kept` (at most a block), the
// others zero.
byte_block first_bytes(byte_block block, std::size_t kept) {
    const byte_block positions = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    return block & reinterpret_cast<byte_block>(positions < static_cast<unsigned char>(kept));
}

// The blocks from `at` on hold the text's bytes past `at`, if any.
std::size_t kept_from(std::size_t length, std::size_t at) {
    return length > at ? std::min(length - at, BLOCK_BYTES) : 0;
}

// The first N words of the `length` bytes at `text` (fewer than N words),
// zero-filled, as a slot holds them; `readable` bytes may be loaded. A
// block is read at a time, its bytes past the text cleared at once.
template <std::size_t N>
void fill_words(uint64_t* words, const char* text, std::size_t length, std::size_t readable) {
    static_assert(N * WORD % BLOCK_BYTES == 0);
    if (readable >= N * WORD) {
        for (std::size_t at = 0; at < N * WORD; at += BLOCK_BYTES) {
            const byte_block bytes = first_bytes(load_block(text + at), kept_from(length, at));
            std::memcpy(words + at / WORD, &bytes, BLOCK_BYTES);
        }
        return;
    }
    std::memset(words, 0, N * WORD);
    std::memcpy(words, text, length);
}

uint64_t hash_step(uint64_t h, uint64_t word) {
    return (h ^ word) * 0x9e3779b97f4a7c15ULL;
}

uint64_t hash_finish(uint64_t h, std::size_t length) {
    h ^= length;
    h ^= h >> 29;
    h *= 0xbf58476d1ce4e5b9ULL;
    h ^= h >> 32;
    return h;
}

// The hash of a text shorter than two words, from the two words that hold
// it zero-filled.
uint32_t short_hash(uint64_t first, uint64_t second) {
    return static_cast<uint32_t>(
        hash_finish((first * 0x9e3779b97f4a7c15ULL) ^ (second * 0xc2b2ae3d27d4eb4fULL), 0));
}

// A hash word by word in two lanes: the words at even positions go into one
// chain of multiplications and those at odd ones into another, so that each
// multiplication waits only for the one two words back.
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
    uint32_t finish(std::size_t length) const {
        return static_cast<uint32_t>(hash_finish(even ^ (odd * 0xc2b2ae3d27d4eb4fULL), length));
    }
};

// The hash of a text of a wide slot, from the six words that hold it.
uint32_t wide_hash(const uint64_t* words, std::size_t length) {
    lane_hash h;
    h.pair(words[0], words[1]);
    h.pair(words[2], words[3]);
    h.pair(words[4], words[5]);
    return h.finish(length);
}

// The hash of a text of `length` bytes whose words before `at`, a multiple
// of a block, `h` holds already: the words from `at` on, where the word
// after the last whole word is its rest zero-filled (zero when the length
// is a multiple of 8). `readable` bytes from `text` on may be loaded.
uint32_t hash_on(lane_hash h, const char* text, std::size_t at, std::size_t length,
                 std::size_t readable) {
    for (; at + 2 * WORD <= length; at += 2 * WORD) {
        h.pair(load_word(text + at), load_word(text + at + WORD));
    }
    if (at + WORD <= length) {
        h.step(at / WORD, load_word(text + at));
        at += WORD;
    }
    h.step(at / WORD, rest_word(text + at, length - at, readable - at));
    return h.finish(length);
}

// The hash of a copied text, from its words.
uint32_t copied_hash(const char* text, std::size_t length, std::size_t readable) {
    return hash_on(lane_hash{}, text, 0, length, readable);
}

// The length of the text in a field whose first `from` bytes hold no zero
// byte: a block is searched at a time, the rest byte by byte.
std::size_t text_length(const char* field, std::size_t from, std::size_t capacity) {
    std::size_t at = from;
    for (; at + BLOCK_BYTES <= capacity; at += BLOCK_BYTES) {
        const uint32_t zeros = bits_of(load_block(field + at) == 0);
        if (zeros != 0) return at + static_cast<std::size_t>(std::countr_zero(zeros));
    }
    while (at < capacity && field[at] != '\0') ++at;
    return at;
}

struct measured_text {
    std::size_t length;
    uint32_t hash;
};

// The length of a field's text and its hash as copied_hash gives it, in one
// pass on a little-endian machine: a block of two words is read and
// searched at a time, and hashed as it is read.
measured_text measure_text(const char* field, std::size_t capacity) {
    lane_hash h;
    std::size_t at = 0;
    if constexpr (IS_LITTLE_ENDIAN) {
        for (; at + BLOCK_BYTES <= capacity; at += BLOCK_BYTES) {
            const uint32_t zeros = bits_of(load_block(field + at) == 0);
            const uint64_t first = load_word(field + at);
            const uint64_t second = load_word(field + at + WORD);
            if (zeros == 0) {
                h.pair(first, second);
                continue;
            }
            const auto in_block = static_cast<std::size_t>(std::countr_zero(zeros));
            if (in_block < WORD) {
                h.step(at / WORD, low_bytes(first, in_block));
            } else {
                h.pair(first, low_bytes(second, in_block - WORD));
            }
            return {at + in_block, h.finish(at + in_block)};
        }
    }
    // What the blocks left, in words as copied_hash takes them.
    const std::size_t length = text_length(field, at, capacity);
    return {length, hash_on(h, field, at, length, capacity)};
}

}  // namespace

// The words of a wide slot past those of a narrow one, for a text that
// fits a narrow slot.
void value_tally::clear_wide_words(pending_add& item) {
    for (std::size_t i = narrow_slot::WORDS; i < wide_slot::WORDS; ++i) item.words[i] = 0;
}

// A field whose text ends within its first two words, as most addresses
// do, is measured from those two words, read at once, and hashed from
// them. Returns false, measuring nothing, for any other field. The item is
// filled member by member: a copy of a whole item would wait for its parts
// to be stored.
bool value_tally::measure_short_field(const char* field, std::size_t capacity, pending_add& item) {
    if (!IS_LITTLE_ENDIAN || capacity < NARROW_BYTES) return false;
    const uint64_t first = load_word(field);
    const uint64_t second = load_word(field + WORD);
    const uint64_t first_zeros = zero_bytes(first);
    const uint64_t second_zeros = zero_bytes(second);
    if (first_zeros != 0) {
        item.length = first_zero(first_zeros);
        item.words[0] = low_bytes(first, item.length);
        item.words[1] = 0;
    } else if (second_zeros != 0) {
        item.length = WORD + first_zero(second_zeros);
        item.words[0] = first;
        item.words[1] = low_bytes(second, item.length - WORD);
    } else {
        return false;
    }
    clear_wide_words(item);
    item.text = field;
    item.hash = short_hash(item.words[0], item.words[1]);
    return true;
}

// For wide slots, the first WIDE_BYTES of a field are read at once and
// searched for the text's end; a text that ends within them, as most URL
// paths do, is measured and hashed from the blocks read. A longer one is
// searched on and measured as a text of known length.
void value_tally::measure_wide_field(const char* field, std::size_t capacity,
                                     pending_add& item) const {
    byte_block blocks[WIDE_BYTES / BLOCK_BYTES];
    uint64_t zeros = 0;
    for (std::size_t b = 0; b < WIDE_BYTES / BLOCK_BYTES; ++b) {
        blocks[b] = load_block(field + b * BLOCK_BYTES);
        zeros |= uint64_t{bits_of(blocks[b] == 0)} << (b * BLOCK_BYTES);
    }
    if (zeros == 0) {
        measure(field, text_length(field, WIDE_BYTES, capacity), capacity, item);
        return;
    }
    const auto length = static_cast<std::size_t>(std::countr_zero(zeros));
    item.text = field;
    item.length = length;
    for (std::size_t b = 0; b < WIDE_BYTES / BLOCK_BYTES; ++b) {
        const byte_block bytes = first_bytes(blocks[b], kept_from(length, b * BLOCK_BYTES));
        std::memcpy(item.words + b * BLOCK_BYTES / WORD, &bytes, BLOCK_BYTES);
    }
    item.hash = length < NARROW_BYTES ? short_hash(item.words[0], item.words[1])
                                      : wide_hash(item.words, length);
}

// For narrow slots, a text that does not end within the first two words
// of its field, as most user agents, is measured and hashed in one pass.
void value_tally::measure_in_field(const char* field, std::size_t capacity,
                                   pending_add& item) const {
    if (slots_ == tally_slots::wide) {
        if (capacity >= WIDE_BYTES) {
            measure_wide_field(field, capacity, item);
        } else {
            measure(field, text_length(field, 0, capacity), capacity, item);
        }
        return;
    }
    if (measure_short_field(field, capacity, item)) return;
    const measured_text text = measure_text(field, capacity);
    if (text.length < NARROW_BYTES) {
        measure(field, text.length, capacity, item);
        return;
    }
    item.text = field;
    item.length = text.length;
    item.words[0] = load_word(field);
    item.hash = text.hash;
}

// A text is hashed from the words a slot holds it in when it fits one, and
// word by word as copied_hash does when it is copied: the hash of a text
// depends on the slots of the count, and on nothing else.
void value_tally::measure(const char* text, std::size_t length, std::size_t readable,
                          pending_add& item) const {
    item.text = text;
    item.length = length;
    if (length < NARROW_BYTES) {
        fill_words<narrow_slot::WORDS>(item.words, text, length, readable);
        clear_wide_words(item);
        item.hash = short_hash(item.words[0], item.words[1]);
    } else if (slots_ == tally_slots::wide && length < WIDE_BYTES) {
        fill_words<wide_slot::WORDS>(item.words, text, length, readable);
        item.hash = wide_hash(item.words, length);
    } else {
        item.words[0] = load_word(text);
        item.hash = copied_hash(text, length, readable);
    }
}
