// The tally's counting: the adds counted in their table a fixed distance
// behind their measuring (value_tally_measure.cpp), and the values read out
// at the end. The blocks of copies are made in value_tally_memory.cpp, the
// tables in tally_table.cpp.
#include "reports/value_tally.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "ingest/byte_block.h"

namespace {

constexpr std::size_t WORD = sizeof(uint64_t);
constexpr uint32_t MOST_COUNT = std::numeric_limits<uint32_t>::max();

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

// Whether a slot's words are an add's: all of them, gathered before a
// single test.
template <std::size_t N>
bool same_words(const uint64_t* a, const uint64_t* b) {
    uint64_t differ = 0;
    for (std::size_t i = 0; i < N; ++i) differ |= a[i] ^ b[i];
    return differ == 0;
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

// The value a slot holds; for a free slot, one that is never read.
template <class Slot>
tally_value value_of(const Slot& s) {
    const char* text = s.length == Slot::COPIED ? text_of(copy_at(s.words[1]))
                                                : reinterpret_cast<const char*>(s.words);
    const auto count = std::min<uint32_t>(s.count, std::numeric_limits<int32_t>::max());
    return tally_value{text, static_cast<int32_t>(count), s.order};
}

}  // namespace

void value_tally::add_numbered(const char* field, std::size_t capacity, uint32_t& number) {
    pending_add& item = next_pending();
    measure_in_field(field, capacity, item);
    queue(item, number);
}

void value_tally::add_text(const char* text, std::size_t length, std::size_t readable) {
    pending_add& item = next_pending();
    measure(text, length, readable, item);
    queue(item, unasked_number_);
}

bool value_tally::add_unless_full(const char* field, std::size_t capacity) {
    pending_add& item = next_pending();
    measure_in_field(field, capacity, item);
    if (item.length + 1 >= capacity) return false;
    queue(item, unasked_number_);
    return true;
}

// The place of the next add; once AHEAD adds wait, the oldest is counted
// first and gives its place up.
value_tally::pending_add& value_tally::next_pending() {
    if (pending_count_ == AHEAD) count_first_pending();
    return pending_[(counted_ + pending_count_) % AHEAD];
}

// The measured add waits for its count, its slot fetched meanwhile.
void value_tally::queue(pending_add& item, uint32_t& number) {
    item.number = &number;
    if (slots_ == tally_slots::wide) {
        wide_.fetch(item.hash);
    } else {
        narrow_.fetch(item.hash);
    }
    ++pending_count_;
}

std::span<tally_value> value_tally::values() {
    count_pending();
    found_.resize(used_ + 1);
    tally_value* next = narrow_.put_values(found_.data(), value_of<narrow_slot>);
    next = wide_.put_values(next, value_of<wide_slot>);
    found_.resize(static_cast<std::size_t>(next - found_.data()));
    return found_;
}

// Whether `copy` holds the item's text. Only texts of NARROW_BYTES or more
// are copied, so both hold at least the block same_bytes compares last.
bool value_tally::is_copy_of(const uint64_t* copy, const pending_add& item) {
    static_assert(NARROW_BYTES >= BLOCK_BYTES);
    return copy[0] == item.length && same_bytes(text_of(copy), item.text, item.length);
}

// Counts the item in the slot of `table` whose text is the same as the
// item's, or puts it with `fill` into the free slot where the search ends;
// gives its text's position among the distinct texts.
template <class Slot, class Same, class Fill>
uint32_t value_tally::count_in(tally_table<Slot>& table, const pending_add& item, Same same,
                               Fill fill) {
    for (std::size_t at = table.home(item.hash);; at = table.after(at)) {
        Slot& s = table.slot(at);
        if (s.count == 0) {
            const auto order = static_cast<uint32_t>(used_++);
            s.hash = item.hash;
            s.count = 1;
            s.order = order;
            fill(s);
            if (table.took(at, counted_)) give_back_other_than(table);
            return order;
        }
        if (s.hash == item.hash && same(s)) {
            s.count += s.count != MOST_COUNT;
            return s.order;
        }
    }
}

// A text that fits a slot is told apart by the slot alone: its zero fill
// differs from the bytes of every longer text that fits, and its length
// from a copied one's.
template <class Slot>
uint32_t value_tally::count_in(tally_table<Slot>& table, const pending_add& item) {
    constexpr std::size_t words = Slot::WORDS;
    if (item.length < 8 * words) {
        return count_in(
            table, item,
            [&item](const Slot& s) {
                return s.length == item.length && same_words<words>(s.words, item.words);
            },
            [&item](Slot& s) {
                std::memcpy(s.words, item.words, sizeof s.words);
                s.length = static_cast<uint32_t>(item.length);
            });
    }
    return count_in(
        table, item,
        [&item](const Slot& s) {
            return s.length == Slot::COPIED && s.words[0] == item.words[0] &&
                   is_copy_of(copy_at(s.words[1]), item);
        },
        [this, &item](Slot& s) { put_copy(s, item); });
}

// A count that outgrows its first table gives back the table kept for the
// other slots, so that a tally holds no more than one large table at a
// time; a count that stays in its first table keeps it for the next count
// in those slots.
template <class Slot>
void value_tally::give_back_other_than(const tally_table<Slot>&) {
    if constexpr (std::is_same_v<Slot, wide_slot>) {
        narrow_.give_back_sized();
    } else {
        wide_.give_back_sized();
    }
}

uint32_t value_tally::count_one(const pending_add& item) {
    ++counted_;
    if (slots_ == tally_slots::wide) return count_in(wide_, item);
    return count_in(narrow_, item);
}

void value_tally::count_first_pending() {
    const pending_add& item = pending_[counted_ % AHEAD];
    --pending_count_;
    *item.number = count_one(item);
}

void value_tally::count_pending() {
    while (pending_count_ != 0) count_first_pending();
}

// A text too long for its slot, met for the first time: copied, and its
// slot points to the copy.
template <class Slot>
void value_tally::put_copy(Slot& s, const pending_add& item) {
    const std::size_t words = copy_words(item.length);
    uint64_t* copy = claim_words(words);
    copy[0] = item.length;
    copy[words - 1] = 0;  // the terminator and the padding after the bytes
    std::memcpy(copy + 1, item.text, item.length);
    s.words[0] = item.words[0];
    s.words[1] = reinterpret_cast<std::uintptr_t>(copy);
    s.length = Slot::COPIED;
}
