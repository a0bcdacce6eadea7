// The tally's memory: the two tables of slots, the blocks that hold the
// copies of longer texts, and how they are made, grown and reused.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "reports/value_tally.h"
#include "store/huge_pages.h"

namespace {

// The first table: 2 MiB, for the up to 32768 texts of a typical field.
constexpr std::size_t FIRST_SLOTS = std::size_t{1} << 16;
// Adds a table is sized for at most: more than any store holds records.
constexpr std::size_t MOST_EXPECTED_ADDS = std::size_t{1} << 31;
constexpr std::size_t BLOCK_WORDS = std::size_t{1} << 20;  // 8 MiB of copies

}  // namespace

value_tally::value_tally()
    : first_(new_table(FIRST_SLOTS)),
      first_places_(std::make_unique_for_overwrite<uint32_t[]>(FIRST_SLOTS / 2 + 1)) {
    use_slots(first_.slots.get(), FIRST_SLOTS);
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
    advise_huge_pages(made.words.get(), size * sizeof(uint64_t));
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
    // A table kept from an earlier count is taken as far as the expected
    // adds could fill half of it: its pages are in place, and the count
    // need not grow through the sizes below it again.
    if (in_first_table()) grown = std::max(grown, std::min(sized_.size, 2 * expected_adds_));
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
