// The tally's counting: each text measured and hashed as it is added, the
// adds of a batch counted in its table, and the values read out at the end.
// The tables and blocks it counts in are made and grown in
// value_tally_memory.cpp.
#include "reports/value_tally.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>

#include "ingest/byte_block.h"

namespace {

constexpr std::size_t WORD = sizeof(uint64_t);
constexpr uint64_t LOW_BITS = 0x0101010101010101ULL;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ULL;
constexpr uint32_t MOST_COUNT = std::numeric_limits<uint32_t>::max();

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
// it zero-filled. Texts of two words or more are hashed by measure_text.
uint32_t short_hash(uint64_t first, uint64_t second) {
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
measured_text measure_text(const char* field, std::size_t capacity) {
    lane_hash h;
    std::size_t at = 0;
    if constexpr (std::endian::native == std::endian::little) {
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
    // What the words left, byte by byte, cut into words the same way.
    uint64_t tail = 0;
    std::size_t in_tail = 0;
    for (; at < capacity && field[at] != '\0'; ++at) {
        if (in_tail == WORD) {
            h.step(at / WORD - 1, tail);
            tail = 0;
            in_tail = 0;
        }
        tail |= uint64_t{static_cast<unsigned char>(field[at])} << (8 * in_tail++);
    }
    if (in_tail == WORD) {
        h.step(at / WORD - 1, tail);
        tail = 0;
    }
    h.step(at / WORD, tail);
    return {at, h.finish(at)};
}

// Whether two texts of `length` bytes, at least a block, are the same. The
// last block is compared whole, overlapping the one before when the length
// is no multiple of a block, and the differences of all blocks are gathered
// before a single test: the texts compared are mostly the same.
bool same_bytes(const char* a, const char* b, std::size_t length) {
    byte_block differ = load_block(a + length - BLOCK_BYTES) ^ load_block(b + length - BLOCK_BYTES);
    for (std::size_t at = 0; at + BLOCK_BYTES <= length; at += BLOCK_BYTES) {
        differ |= load_block(a + at) ^ load_block(b + at);
    }
    return bits_of(differ != 0) == 0;
}

// A copy of a text: its length, then its bytes and at least one zero byte,
// up to the next word.
std::size_t copy_words(std::size_t length) {
    return 1 + length / WORD + 1;
}

const char* text_of(const uint64_t* copy) {
    return reinterpret_cast<const char*>(copy + 1);
}

const uint64_t* copy_at(uint64_t address) {
    return reinterpret_cast<const uint64_t*>(static_cast<std::uintptr_t>(address));
}

}  // namespace

void value_tally::add_numbered(const char* field, std::size_t capacity, uint32_t& number) {
    pending_add& item = pending_[pending_count_++];
    measure(field, capacity, item);
    item.number = &number;
    __builtin_prefetch(&slots_[home(item.hash)]);
    if (pending_count_ == BATCH) count_pending();
}

// A text that ends within its first two words, as most addresses do, is
// measured from those two words, read at once, and hashed from them; a
// longer one word by word. The item is filled member by member: a copy of a
// whole item would wait for its parts to be stored.
void value_tally::measure(const char* field, std::size_t capacity, pending_add& item) {
    item.text = field;
    if constexpr (std::endian::native == std::endian::little) {
        if (capacity >= HEAD_BYTES) {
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
                const measured_text text = measure_text(field, capacity);
                item.length = text.length;
                item.hash = static_cast<uint32_t>(text.hash);
                item.words[0] = first;
                item.words[1] = 0;
                return;
            }
            item.hash = short_hash(item.words[0], item.words[1]);
            return;
        }
    }
    // A field too short for two words, or a machine of the other byte
    // order: the bytes are copied into the words, in their order in memory.
    const measured_text text = measure_text(field, capacity);
    item.length = text.length;
    item.words[0] = 0;
    item.words[1] = 0;
    if (text.length >= HEAD_BYTES) {
        std::memcpy(&item.words[0], field, WORD);
        item.hash = static_cast<uint32_t>(text.hash);
        return;
    }
    std::memcpy(item.words, field, text.length);
    item.hash = short_hash(item.words[0], item.words[1]);
}

// The value a slot holds; for a free slot, one that is never read.
tally_value value_tally::value_of(const slot& s) {
    const char* text =
        s.length == COPIED ? text_of(copy_at(s.words[1])) : reinterpret_cast<const char*>(s.words);
    const auto count = std::min<uint32_t>(s.count, std::numeric_limits<int32_t>::max());
    return tally_value{text, static_cast<int32_t>(count), s.order};
}

// A first table with few texts in it is read at the places they were put
// in, in the order they came. Otherwise every slot is written to the next
// value, and only one in use moves on to the one after: the slots in use
// lie at random, so a branch on whether a slot is in use would often be
// guessed wrong.
std::span<tally_value> value_tally::values() {
    count_pending();
    if (few_in_first_table()) {
        found_.resize(used_);
        for (std::size_t i = 0; i < used_; ++i) found_[i] = value_of(slots_[first_places_[i]]);
        return found_;
    }
    found_.resize(used_ + 1);
    tally_value* next = found_.data();
    for (std::size_t i = 0; i < slot_count_; ++i) {
        *next = value_of(slots_[i]);
        next += slots_[i].count != 0;
    }
    found_.pop_back();
    return found_;
}

// Whether `copy` holds the item's text. Only texts of HEAD_BYTES or more
// are copied, so both hold at least the block same_bytes compares last.
bool value_tally::is_copy_of(const uint64_t* copy, const pending_add& item) {
    static_assert(HEAD_BYTES >= BLOCK_BYTES);
    return copy[0] == item.length && same_bytes(text_of(copy), item.text, item.length);
}

// Counts the item and gives its text's position among the distinct texts.
// A short text is told apart by its slot alone: its zero fill differs from
// the bytes of every longer short text, and its length from a copied one's.
uint32_t value_tally::count_one(const pending_add& item) {
    ++counted_;
    for (std::size_t at = home(item.hash);; at = after(at)) {
        slot& s = slots_[at];
        if (s.count == 0) {
            const auto order = static_cast<uint32_t>(used_);
            remember(s, item);
            return order;
        }
        if (s.hash != item.hash || s.words[0] != item.words[0]) continue;
        const bool same = item.length < HEAD_BYTES
                              ? s.length == item.length && s.words[1] == item.words[1]
                              : s.length == COPIED && is_copy_of(copy_at(s.words[1]), item);
        if (same) {
            s.count += s.count != MOST_COUNT;
            return s.order;
        }
    }
}

void value_tally::count_pending() {
    for (std::size_t i = 0; i < pending_count_; ++i) *pending_[i].number = count_one(pending_[i]);
    pending_count_ = 0;
}

// A text not met before: into the free slot, or its copy, and the table
// grows before it is half full.
void value_tally::remember(slot& s, const pending_add& item) {
    s.hash = item.hash;
    s.count = 1;
    s.order = static_cast<uint32_t>(used_);
    if (in_first_table()) first_places_[used_] = static_cast<uint32_t>(&s - slots_);
    s.words[0] = item.words[0];
    if (item.length < HEAD_BYTES) {
        s.words[1] = item.words[1];
        s.length = static_cast<uint32_t>(item.length);
    } else {
        const std::size_t words = copy_words(item.length);
        uint64_t* copy = claim_words(words);
        copy[0] = item.length;
        copy[words - 1] = 0;  // the terminator and the padding after the bytes
        std::memcpy(copy + 1, item.text, item.length);
        s.words[1] = reinterpret_cast<std::uintptr_t>(copy);
        s.length = COPIED;
    }
    if (++used_ * 2 > slot_count_) grow();
}
