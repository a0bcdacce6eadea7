// The open-addressing tables of value_tally: the two layouts of a slot and
// one table of either, which starts every count in a first table and grows
// without reading a text.
#ifndef VELDRASK_REPORTS_TALLY_TABLE_H
#define VELDRASK_REPORTS_TALLY_TABLE_H

#include <cstddef>
#include <cstdint>
#include <memory>

// A slot of a table: a text's hash, count and place among the distinct
// texts, and the text itself, zero-filled, when it is shorter than the
// slot's words, so that it ends within them; for a longer text, its first
// eight bytes and the address of its copy. A slot is free while its count
// is 0. Its hash gives its position in tables of up to 2^32 slots, more
// than memory holds. A slot of two words is half a cache line, one of six
// a whole line.
template <std::size_t Words>
struct alignas(8 * Words + 16) tally_slot {
    static constexpr std::size_t WORDS = Words;
    // The length a slot gives for a text kept as a copy.
    static constexpr uint32_t COPIED = UINT32_MAX;

    uint64_t words[Words];
    uint32_t hash;
    uint32_t count;
    uint32_t order;   // its text's position among the distinct texts
    uint32_t length;  // or COPIED
};
using narrow_slot = tally_slot<2>;
using wide_slot = tally_slot<6>;
static_assert(sizeof(narrow_slot) == 32 && sizeof(wide_slot) == 64);

// Every count starts in a first table for the texts of a typical field,
// 32768. When it fills, a count where nearly every add brought a new text
// moves to a table sized for the adds expected at that rate, and so grows
// only once; any other count doubles its table as it fills.
// A table is meant to be cleared and reused: its memory stays mapped, so
// the next count writes pages that are already in place.
template <class Slot>
class tally_table {
   public:
    tally_table();

    // Forgets every text; the next count starts in the first table and
    // expects at most `expected_adds` adds.
    void clear(std::size_t expected_adds);

    // Gives back the memory kept for the counts that outgrow the first
    // table. Call it only while the table's texts are in the first table.
    void give_back_sized() { sized_ = table{}; }

    // Where a text of this hash is first looked for: the hash scaled to the
    // slots in use, so that a table may have any size.
    std::size_t home(uint32_t hash) const {
        return static_cast<std::size_t>((uint64_t{hash} * slot_count_) >> 32);
    }
    // The slot looked at after slot `at`.
    std::size_t after(std::size_t at) const { return at + 1 == slot_count_ ? 0 : at + 1; }
    Slot& slot(std::size_t at) { return slots_[at]; }
    // Asks for the cache line of a hash's first slot; changes nothing.
    void fetch(uint32_t hash) const { __builtin_prefetch(&slots_[home(hash)]); }

    // Takes note of the text just put into the free slot `at`, and grows
    // the table before it is half full. `counted`: the adds the tally has
    // counted so far, this one with them. Slots move when it grows. Returns
    // whether the texts moved out of the first table.
    bool took(std::size_t at, std::size_t counted);

    // The distinct texts in the table.
    std::size_t used() const { return used_; }

    // Writes `value_of(slot)` for each slot in use from `next` on and
    // returns the end of what it wrote; may write one value past it.
    template <class Value, class Of>
    Value* put_values(Value* next, Of value_of) const;

   private:
    struct unmap_table {
        std::size_t bytes;
        void operator()(Slot* slots) const;
    };
    // A mapped table of `size` slots; those outside the slots in use are
    // free.
    struct table {
        std::unique_ptr<Slot[], unmap_table> slots;
        std::size_t size = 0;
    };

    static table new_table(std::size_t size);
    void use_slots(Slot* slots, std::size_t count) {
        slots_ = slots;
        slot_count_ = count;
    }
    bool in_first_table() const { return slots_ == first_.slots.get(); }
    // Whether the texts are in the first table and few: a walk over all its
    // slots would cost more than reading theirs.
    bool few_in_first_table() const { return in_first_table() && used_ * 8 < slot_count_; }
    void grow(std::size_t counted);

    table first_;  // where every count starts
    // Where each text was put in the first table, in the order they came.
    std::unique_ptr<uint32_t[]> first_places_;
    table sized_;  // kept for the counts that outgrow the first table
    // The slots in use: the first slot_count_ of one of the two tables.
    Slot* slots_ = nullptr;
    std::size_t slot_count_ = 0;
    std::size_t used_ = 0;
    std::size_t expected_adds_ = 0;
};

// A first table with few texts in it is read at the places they were put
// in, in the order they came. Otherwise every slot is written to the next
// value, and only one in use moves on to the one after: the slots in use
// lie at random, so a branch on whether a slot is in use would often be
// guessed wrong.
template <class Slot>
template <class Value, class Of>
Value* tally_table<Slot>::put_values(Value* next, Of value_of) const {
    if (few_in_first_table()) {
        for (std::size_t i = 0; i < used_; ++i) *next++ = value_of(slots_[first_places_[i]]);
        return next;
    }
    for (std::size_t i = 0; i < slot_count_; ++i) {
        *next = value_of(slots_[i]);
        next += slots_[i].count != 0;
    }
    return next;
}

extern template class tally_table<narrow_slot>;
extern template class tally_table<wide_slot>;

#endif
