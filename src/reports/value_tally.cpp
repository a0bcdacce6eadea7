#include "reports/value_tally.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#include "ingest/byte_block.h"
#include "reports/text_hash.h"
#include "store/huge_pages.h"

namespace {

// The first table: 2 MiB, for the up to 32768 texts of a typical field.
constexpr std::size_t FIRST_SLOTS = std::size_t{1} << 16;
// Adds a table is sized for at most: more than any store holds records.
constexpr std::size_t MOST_EXPECTED_ADDS = std::size_t{1} << 31;
constexpr std::size_t BLOCK_WORDS = std::size_t{1} << 20;  // 8 MiB of copies
constexpr uint32_t MOST_COUNT = std::numeric_limits<uint32_t>::max();

// A copy of a text: its length, then its bytes and at least one zero byte,
// up to the next word.
std::size_t copy_words(std::size_t length) {
    return 1 + length / WORD_BYTES + 1;
}

const char* text_of(const uint64_t* copy) {
    return reinterpret_cast<const char*>(copy + 1);
}

const uint64_t* copy_at(uint64_t address) {
    return reinterpret_cast<const uint64_t*>(static_cast<std::uintptr_t>(address));
}

}  // namespace

value_tally::value_tally()
    : first_(new_table(FIRST_SLOTS)),
      first_places_(std::make_unique_for_overwrite<uint32_t[]>(FIRST_SLOTS / 2 + 1)) {
    use_slots(first_.slots.get(), FIRST_SLOTS);
}

bool value_tally::few_in_first_table() const {
    return in_first_table() && used_ * 8 < slot_count_;
}

// Growing moved every text out of the tables it left, so only the slots in
// use hold any.
void value_tally::reset(std::size_t expected_adds) {
    if (few_in_first_table()) {
        for (std::size_t i = 0; i < used_; ++i) slots_[first_places_[i]] = slot{};
    } else {
        std::memset(static_cast<void*>(slots_), 0, slot_count_ * sizeof(slot));
    }
    for (block& b : blocks_) b.used = 0;
    current_block_ = 0;
    used_ = 0;
    counted_ = 0;
    pending_count_ = 0;
    found_.clear();
    use_slots(first_.slots.get(), FIRST_SLOTS);
    expected_adds_ = std::min(expected_adds, MOST_EXPECTED_ADDS);
}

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
            const uint64_t second = load_word(field + WORD_BYTES);
            const uint64_t first_zeros = zero_bytes(first);
            const uint64_t second_zeros = zero_bytes(second);
            if (first_zeros != 0) {
                item.length = first_zero(first_zeros);
                item.words[0] = low_bytes(first, item.length);
                item.words[1] = 0;
            } else if (second_zeros != 0) {
                item.length = WORD_BYTES + first_zero(second_zeros);
                item.words[0] = first;
                item.words[1] = low_bytes(second, item.length - WORD_BYTES);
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
        std::memcpy(&item.words[0], field, WORD_BYTES);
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
    advise_huge_pages(made.words.get(), size * WORD_BYTES);
    return made;
}

void value_tally::use_slots(slot* slots, std::size_t count) {
    slots_ = slots;
    slot_count_ = count;
}

// A table is mapped as fresh zero pages, each faulted in only when a slot
// on it is first used. It starts on a page, so that no slot spans two cache
// lines, and a large one on a huge page: a table is read at random, and
// each access would otherwise miss the address translation's cache.
value_tally::table value_tally::new_table(std::size_t size) {
    const std::size_t bytes = size * sizeof(slot);
    void* mapped = map_block(bytes);
    if (mapped == nullptr) throw std::bad_alloc();
    return table{
        std::unique_ptr<slot[], unmap_table>(static_cast<slot*>(mapped), unmap_table{bytes}), size};
}

void value_tally::unmap_table::operator()(slot* slots) const {
    unmap_block(slots, bytes);
}

// Moves the slots in use to twice as many or, out of the first table of a
// count of nearly only new texts, to as many as the expected adds need at
// that rate (at most half of them in use); into the kept sized table when
// it is large enough.
// The slots keep their hashes, so no copy is read; each moved slot is
// freed, so the table left behind has no slot in use.
void value_tally::grow() {
    std::size_t grown = 2 * slot_count_;
    // Three new texts in four adds or more: a rate the rest will keep.
    // Below it the rate falls as a field's values repeat, and the estimate
    // would size a table for millions of texts that never come.
    if (in_first_table() && 4 * used_ >= 3 * counted_) {
        grown = std::max(grown, 2 * (expected_adds_ * used_ / counted_));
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
        if (old[i].count == 0) continue;
        std::size_t at = home(old[i].hash);
        while (slots_[at].count != 0) at = after(at);
        slots_[at] = old[i];
        old[i] = slot{};
    }
}
