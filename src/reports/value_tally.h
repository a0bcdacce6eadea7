#ifndef VELDRASK_REPORTS_VALUE_TALLY_H
#define VELDRASK_REPORTS_VALUE_TALLY_H

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

// One distinct text and how often it was added.
struct tally_value {
    const char* text;  // zero-terminated copy, owned by the tally
    int32_t count;
    uint64_t first_seen;  // the position of the text's first add among the distinct texts
};

// Counts the distinct texts of text fields in time linear in the number of
// adds, with an open-addressing hash table. Each distinct text is copied once,
// with its hash and count, into blocks filled front to back; a slot of the
// table keeps the full hash beside where the copy is, so the table grows
// without reading a copy again. Adds are handled in small batches whose
// table slots are fetched ahead, so the cache misses of a batch overlap.
// Every count starts in a small table that stays in the cache. When it
// fills, the count moves to a table sized for the adds expected, at the
// rate new texts came so far: a count where nearly every add brings a new
// text grows only once.
// A tally is meant to be reset and reused: its tables and blocks stay
// allocated, so the next count writes memory that is already in place.
class value_tally {
   public:
    value_tally();

    // Forgets every text and expects `expected_adds` adds, the most
    // distinct texts that can follow; more adds are still counted right.
    // Keeps the memory of earlier counts.
    void reset(std::size_t expected_adds);

    // Counts one occurrence of the text in the `capacity` bytes at `field`:
    // the bytes before its first zero byte, or all of them if it has none.
    // The field is read up to the next call of values() and must stay
    // unchanged until then.
    void add(const char* field, std::size_t capacity);

    // Counts every add made so far, so that the fields they read may change
    // afterwards; more adds may follow.
    void settle() { count_pending(); }

    // The distinct texts in order of first appearance, which the caller may
    // reorder. Ends the counting: call it once, after the last add. The
    // values and their texts stay valid until the next reset.
    std::span<tally_value> values();

   private:
    // A table slot: the text's hash and the address of its copy, 0 for a
    // free slot.
    struct slot {
        uint64_t hash;
        std::uintptr_t copy;
    };
    struct free_memory {
        void operator()(slot* slots) const { std::free(slots); }
    };
    // An allocated table of `size` slots; those outside the slots in use
    // are free.
    struct table {
        std::unique_ptr<slot[], free_memory> slots;
        std::size_t size = 0;
    };
    // A block of copies: `used` of its `size` words are filled.
    struct block {
        std::unique_ptr<uint64_t[]> words;
        std::size_t size;
        std::size_t used;
    };
    struct pending_add {
        const char* text;
        std::size_t length;
        uint64_t hash;
    };
    static constexpr std::size_t BATCH = 16;

    static table new_table(std::size_t size);
    static block new_block(std::size_t words);

    template <class Visit>
    void for_each_copy(Visit visit) const;
    void count_pending();
    void count_one(const pending_add& item);
    void remember(slot& s, const pending_add& item);
    uint64_t* claim_words(std::size_t words);
    void clear_slots();
    void forget_copies();
    void use_slots(slot* slots, std::size_t count);
    void grow();

    table first_;  // where every count starts
    table sized_;  // kept for the counts that outgrow the first table
    // The slots in use: the first slot_count_ (a power of two) of one of
    // the two tables.
    slot* slots_ = nullptr;
    std::size_t slot_count_ = 0;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;     // distinct texts
    std::size_t counted_ = 0;  // adds counted
    std::size_t expected_adds_ = 0;
    // Each copy: its length, its count and its hash (a word each), its
    // bytes, then zeros up to the next multiple of 8 bytes, at least one.
    // Copies lie in first-appearance order, block after block.
    std::vector<block> blocks_;
    std::size_t current_block_ = 0;
    std::vector<tally_value> found_;
    pending_add pending_[BATCH];
    std::size_t pending_count_ = 0;
};

#endif
