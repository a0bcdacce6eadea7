#include "reports/value_tally.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "ingest/byte_block.h"
#include "ingest/huge_pages.h"

namespace {

// The first table, a power of two: 512 KiB, as many slots as the texts of
// a typical field need.
constexpr std::size_t FIRST_SLOTS = std::size_t{1} << 15;
// Adds a table is sized for at most: more than any store holds records.
constexpr std::size_t MOST_EXPECTED_ADDS = std::size_t{1} << 31;
constexpr std::size_t BLOCK_WORDS = std::size_t{1} << 20;  // 8 MiB of copies
// Tables and blocks from this size on are read and written at random or
// filled front to back, so they ask for huge pages.
constexpr std::size_t LARGE_BYTES = std::size_t{4} << 20;
constexpr std::size_t WORD = sizeof(uint64_t);
// The words before a copy's bytes: its length, count and hash.
constexpr std::size_t HEADER_WORDS = 3;
constexpr std::size_t LENGTH_WORD = 0;
constexpr std::size_t COUNT_WORD = 1;
constexpr std::size_t HASH_WORD = 2;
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

// Words of a copy of `length` bytes, header included.
std::size_t copy_words(std::size_t length) {
    return HEADER_WORDS + length / WORD + 1;
}

const char* text_of(const uint64_t* copy) {
    return reinterpret_cast<const char*>(copy + HEADER_WORDS);
}

}  // namespace

value_tally::value_tally() : first_(new_table(FIRST_SLOTS)) {
    use_slots(first_.slots.get(), FIRST_SLOTS);
}

void value_tally::reset(std::size_t expected_adds) {
    clear_slots();
    forget_copies();
    use_slots(first_.slots.get(), FIRST_SLOTS);
    expected_adds_ = std::min(expected_adds, MOST_EXPECTED_ADDS);
}

void value_tally::add(const char* field, std::size_t capacity) {
    measured_text text = measure(field, capacity);
    __builtin_prefetch(&slots_[text.hash & mask_]);
    pending_[pending_count_++] = pending_add{field, text.length, text.hash};
    if (pending_count_ == BATCH) count_pending();
}

std::span<tally_value> value_tally::values() {
    count_pending();
    found_.clear();
    found_.reserve(used_);
    uint64_t position = 0;
    for_each_copy([this, &position](const uint64_t* copy) {
        auto count = std::min<uint64_t>(copy[COUNT_WORD], std::numeric_limits<int32_t>::max());
        found_.push_back(tally_value{text_of(copy), static_cast<int32_t>(count), position++});
    });
    return found_;
}

// Calls `visit(copy)` for every copy, in the order the copies were made.
template <class Visit>
void value_tally::for_each_copy(Visit visit) const {
    for (std::size_t b = 0; b < blocks_.size() && b <= current_block_; ++b) {
        const uint64_t* words = blocks_[b].words.get();
        for (std::size_t at = 0; at < blocks_[b].used; at += copy_words(words[at + LENGTH_WORD])) {
            visit(words + at);
        }
    }
}

void value_tally::count_pending() {
    for (std::size_t i = 0; i < pending_count_; ++i) count_one(pending_[i]);
    pending_count_ = 0;
}

void value_tally::count_one(const pending_add& item) {
    ++counted_;
    for (std::size_t at = item.hash & mask_;; at = (at + 1) & mask_) {
        slot& s = slots_[at];
        if (s.copy == 0) {
            remember(s, item);
            return;
        }
        if (s.hash != item.hash) continue;
        auto* copy = reinterpret_cast<uint64_t*>(s.copy);
        if (copy[LENGTH_WORD] == item.length && same_bytes(text_of(copy), item.text, item.length)) {
            ++copy[COUNT_WORD];
            return;
        }
    }
}

// A text not met before: copy it, and grow the table before it is half full.
void value_tally::remember(slot& s, const pending_add& item) {
    std::size_t words = copy_words(item.length);
    uint64_t* copy = claim_words(words);
    copy[LENGTH_WORD] = item.length;
    copy[COUNT_WORD] = 1;
    copy[HASH_WORD] = item.hash;
    copy[words - 1] = 0;  // the terminator and the padding after the bytes
    std::memcpy(copy + HEADER_WORDS, item.text, item.length);
    s = slot{item.hash, reinterpret_cast<std::uintptr_t>(copy)};
    if (++used_ * 2 > slot_count_) grow();
}

// The next `words` words of the blocks. A block kept from an earlier count
// that is too small for them is replaced.
uint64_t* value_tally::claim_words(std::size_t words) {
    for (;;) {
        if (current_block_ == blocks_.size()) blocks_.push_back(new_block(words));
        block& b = blocks_[current_block_];
        if (b.size - b.used >= words) {
            uint64_t* claimed = b.words.get() + b.used;
            b.used += words;
            return claimed;
        }
        if (b.used == 0) {
            b = new_block(words);
        } else {
            ++current_block_;
        }
    }
}

value_tally::block value_tally::new_block(std::size_t words) {
    std::size_t size = std::max(words, BLOCK_WORDS);
    block made{std::make_unique_for_overwrite<uint64_t[]>(size), size, 0};
    advise_huge_pages(made.words.get(), size * WORD);
    return made;
}

// Frees every slot in use. A table with few texts in it is cleared slot by
// slot, each found from its copy's hash; a fuller one at once.
void value_tally::clear_slots() {
    if (used_ * 8 >= slot_count_) {
        std::memset(static_cast<void*>(slots_), 0, slot_count_ * sizeof(slot));
        return;
    }
    for_each_copy([this](const uint64_t* copy) {
        auto address = reinterpret_cast<std::uintptr_t>(copy);
        std::size_t at = copy[HASH_WORD] & mask_;
        while (slots_[at].copy != address) at = (at + 1) & mask_;
        slots_[at] = slot{0, 0};
    });
}

// Empties the blocks without giving back their memory.
void value_tally::forget_copies() {
    for (block& b : blocks_) b.used = 0;
    current_block_ = 0;
    used_ = 0;
    counted_ = 0;
    pending_count_ = 0;
    found_.clear();
}

void value_tally::use_slots(slot* slots, std::size_t count) {
    slots_ = slots;
    slot_count_ = count;
    mask_ = count - 1;
}

// A large table comes from calloc as fresh zero pages, each faulted in only
// when a slot on it is first used.
value_tally::table value_tally::new_table(std::size_t size) {
    const std::size_t bytes = size * sizeof(slot);
    auto* slots = static_cast<slot*>(std::calloc(size, sizeof(slot)));
    if (slots == nullptr) throw std::bad_alloc();
    if (bytes >= LARGE_BYTES) advise_huge_pages(slots, bytes);
    return table{std::unique_ptr<slot[], free_memory>(slots), size};
}

// Moves the slots in use to twice as many or, out of the first table, to as
// many as the expected adds need at the rate new texts came so far (at most
// half of them in use); into the kept sized table when it is large enough.
// The slots keep their hashes, so no copy is read; each moved slot is
// freed, so the table left behind has no slot in use.
void value_tally::grow() {
    std::size_t grown = 2 * slot_count_;
    if (slots_ == first_.slots.get()) {
        grown = std::max(grown, std::bit_ceil(2 * (expected_adds_ * used_ / counted_)));
    }
    slot* old = slots_;
    std::size_t old_count = slot_count_;
    table outgrown;  // a sized table too small to grow into, freed at the end
    if (old != first_.slots.get() || grown > sized_.size) {
        outgrown = std::move(sized_);
        sized_ = new_table(grown);
    }
    use_slots(sized_.slots.get(), grown);
    for (std::size_t i = 0; i < old_count; ++i) {
        if (old[i].copy == 0) continue;
        std::size_t at = old[i].hash & mask_;
        while (slots_[at].copy != 0) at = (at + 1) & mask_;
        slots_[at] = old[i];
        old[i] = slot{0, 0};
    }
}
