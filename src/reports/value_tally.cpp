#include "reports/value_tally.h"

#include <bit>
#include <cstring>

#include "ingest/byte_block.h"

namespace {

constexpr std::size_t INITIAL_SLOTS = 1024;  // a power of two
constexpr std::size_t WORD = sizeof(uint64_t);
constexpr uint64_t LOW_BITS = 0x0101010101010101ULL;
constexpr uint64_t HIGH_BITS = 0x8080808080808080ULL;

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

struct measured_text {
    std::size_t length;
    uint64_t hash;
};

// The length of a field's text and its hash, in one pass: whole words are
// hashed as they are read, then the last, partial word zero-filled (zero
// when the length is a multiple of 8), so the hash depends only on the text.
measured_text measure(const char* field, std::size_t capacity) {
    uint64_t h = 0;
    std::size_t at = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; at + WORD <= capacity; at += WORD) {
            uint64_t word = load_word(field + at);
            // The lowest flagged byte is the first zero byte of the word.
            uint64_t zeros = (word - LOW_BITS) & ~word & HIGH_BITS;
            if (zeros == 0) {
                h = hash_step(h, word);
                continue;
            }
            std::size_t used = static_cast<std::size_t>(std::countr_zero(zeros)) / 8;
            uint64_t kept = used == 0 ? 0 : word & (~uint64_t{0} >> (64 - 8 * used));
            return {at + used, hash_finish(hash_step(h, kept), at + used)};
        }
    }
    // What the words left, byte by byte, cut into words the same way.
    uint64_t tail = 0;
    std::size_t in_tail = 0;
    for (; at < capacity && field[at] != '\0'; ++at) {
        if (in_tail == WORD) {
            h = hash_step(h, tail);
            tail = 0;
            in_tail = 0;
        }
        tail |= uint64_t{static_cast<unsigned char>(field[at])} << (8 * in_tail++);
    }
    if (in_tail == WORD) {
        h = hash_step(h, tail);
        tail = 0;
    }
    return {at, hash_finish(hash_step(h, tail), at)};
}

bool same_bytes(const char* a, const char* b, std::size_t length) {
    for (; length >= WORD; a += WORD, b += WORD, length -= WORD) {
        if (load_word(a) != load_word(b)) return false;
    }
    for (; length > 0; ++a, ++b, --length) {
        if (*a != *b) return false;
    }
    return true;
}

uint32_t tag_of(uint64_t hash) {
    return static_cast<uint32_t>(hash >> 32);
}

}  // namespace

value_tally::value_tally() : slots_(INITIAL_SLOTS, slot{0, 0, 0}), mask_(INITIAL_SLOTS - 1) {}

void value_tally::add(const char* field, std::size_t capacity) {
    measured_text text = measure(field, capacity);
    __builtin_prefetch(&slots_[text.hash & mask_]);
    pending_[pending_count_++] = pending_add{field, text.length, text.hash};
    if (pending_count_ == BATCH) count_pending();
}

std::vector<tally_value> value_tally::values() {
    count_pending();
    std::vector<tally_value> found;
    found.reserve(used_);
    for (const slot& s : slots_) {
        if (s.count == 0) continue;
        // The copies lie in texts_ in the order their texts were first met.
        const char* copy = reinterpret_cast<const char*>(&texts_[s.text_at + 1]);
        found.push_back(tally_value{copy, s.count, s.text_at});
    }
    return found;
}

void value_tally::count_pending() {
    for (std::size_t i = 0; i < pending_count_; ++i) count_one(pending_[i]);
    pending_count_ = 0;
}

void value_tally::count_one(const pending_add& item) {
    for (std::size_t at = item.hash & mask_;; at = (at + 1) & mask_) {
        slot& s = slots_[at];
        if (s.count == 0) {
            remember(s, item);
            return;
        }
        if (same_text(s, item)) {
            ++s.count;
            return;
        }
    }
}

bool value_tally::same_text(const slot& s, const pending_add& item) const {
    return s.hash_tag == tag_of(item.hash) && texts_[s.text_at] == item.length &&
           same_bytes(reinterpret_cast<const char*>(&texts_[s.text_at + 1]), item.text,
                      item.length);
}

// A text not met before: copy it, and grow the table before it is half full.
void value_tally::remember(slot& s, const pending_add& item) {
    s = slot{tag_of(item.hash), 1, texts_.size()};
    texts_.push_back(item.length);
    std::size_t start = texts_.size();
    texts_.resize(start + item.length / WORD + 1, 0);
    std::memcpy(&texts_[start], item.text, item.length);
    if (++used_ * 2 > slots_.size()) grow();
}

void value_tally::grow() {
    std::vector<slot> old(slots_.size() * 2, slot{0, 0, 0});
    old.swap(slots_);
    mask_ = slots_.size() - 1;
    for (const slot& s : old) {
        if (s.count == 0) continue;
        std::size_t words = texts_[s.text_at] / WORD + 1;
        const char* copy = reinterpret_cast<const char*>(&texts_[s.text_at + 1]);
        std::size_t at = measure(copy, words * WORD).hash & mask_;
        while (slots_[at].count != 0) at = (at + 1) & mask_;
        slots_[at] = s;
    }
}
