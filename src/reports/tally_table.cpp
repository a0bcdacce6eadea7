#include "reports/tally_table.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "store/huge_pages.h"

namespace {

// The first table: room for the up to 32768 texts of a typical field.
constexpr std::size_t FIRST_SLOTS = std::size_t{1} << 16;
// Adds a table is sized for at most: more than any store holds records.
constexpr std::size_t MOST_EXPECTED_ADDS = std::size_t{1} << 31;
// Slots between the fetch of a moved slot's new place and its move.
constexpr std::size_t MOVES_AHEAD = 16;

}  // namespace

template <class Slot>
tally_table<Slot>::tally_table()
    : first_(new_table(FIRST_SLOTS)),
      first_places_(std::make_unique_for_overwrite<uint32_t[]>(FIRST_SLOTS / 2 + 1)) {
    use_slots(first_.slots.get(), FIRST_SLOTS);
}

// Growing moved every text out of the tables it left, so only the slots in
// use hold any.
template <class Slot>
void tally_table<Slot>::clear(std::size_t expected_adds) {
    if (few_in_first_table()) {
        for (std::size_t i = 0; i < used_; ++i) slots_[first_places_[i]] = Slot{};
    } else {
        std::memset(static_cast<void*>(slots_), 0, slot_count_ * sizeof(Slot));
    }
    used_ = 0;
    use_slots(first_.slots.get(), FIRST_SLOTS);
    expected_adds_ = std::min(expected_adds, MOST_EXPECTED_ADDS);
}

template <class Slot>
bool tally_table<Slot>::took(std::size_t at, std::size_t counted) {
    const bool was_first = in_first_table();
    if (was_first) first_places_[used_] = static_cast<uint32_t>(at);
    if (++used_ * 2 <= slot_count_) return false;
    grow(counted);
    return was_first;
}

// A table is mapped as fresh zero pages, each faulted in only when a slot
// on it is first used. It starts on a page, so that no slot spans two cache
// lines, and a large one on a huge page: a table is read at random, and
// each access would otherwise miss the address translation's cache.
template <class Slot>
typename tally_table<Slot>::table tally_table<Slot>::new_table(std::size_t size) {
    const std::size_t bytes = size * sizeof(Slot);
    void* mapped = map_block(bytes);
    if (mapped == nullptr) throw std::bad_alloc();
    return table{
        std::unique_ptr<Slot[], unmap_table>(static_cast<Slot*>(mapped), unmap_table{bytes}), size};
}

template <class Slot>
void tally_table<Slot>::unmap_table::operator()(Slot* slots) const {
    unmap_block(slots, bytes);
}

// Moves the slots in use to twice as many or, out of the first table of a
// count of nearly only new texts, to as many as the expected adds need at
// that rate (at most half of them in use); into the kept sized table when
// it is large enough.
// The slots keep their hashes, so no text is read; each moved slot is
// freed, so the table left behind has no slot in use.
template <class Slot>
void tally_table<Slot>::grow(std::size_t counted) {
    std::size_t grown = 2 * slot_count_;
    // Three new texts in four adds or more: a rate the rest will keep.
    // Below it the rate falls as a field's values repeat, and the estimate
    // would size a table for millions of texts that never come.
    if (in_first_table() && 4 * used_ >= 3 * counted) {
        grown = std::max(grown, 2 * (expected_adds_ * used_ / counted));
    }
    // A table kept from an earlier count is taken as far as the expected
    // adds could fill half of it: its pages are in place, and the count
    // need not grow through the sizes below it again.
    if (in_first_table()) grown = std::max(grown, std::min(sized_.size, 2 * expected_adds_));
    Slot* old = slots_;
    std::size_t old_count = slot_count_;
    table outgrown;  // a sized table too small to grow into, freed at the end
    if (old != first_.slots.get() || grown > sized_.size) {
        outgrown = std::move(sized_);
        sized_ = new_table(grown);
    }
    use_slots(sized_.slots.get(), grown);
    for (std::size_t i = 0; i < old_count; ++i) {
        if (i + MOVES_AHEAD < old_count) fetch(old[i + MOVES_AHEAD].hash);
        if (old[i].count == 0) continue;
        std::size_t at = home(old[i].hash);
        while (slots_[at].count != 0) at = after(at);
        slots_[at] = old[i];
        old[i] = Slot{};
    }
}

template class tally_table<narrow_slot>;
template class tally_table<wide_slot>;
