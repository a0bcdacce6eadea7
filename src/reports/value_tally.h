#ifndef VELDRASK_REPORTS_VALUE_TALLY_H
#define VELDRASK_REPORTS_VALUE_TALLY_H

#include <cstddef>
#include <cstdint>
#include <vector>

// One distinct text and how often it was added.
struct tally_value {
    const char* text;  // zero-terminated copy, owned by the tally
    int32_t count;
    uint64_t first_seen;  // lower for a text added earlier for the first time
};

// Counts the distinct texts of fixed-size text fields in time linear in the
// number of adds, with an open-addressing hash table. Each distinct text is
// copied once into one compact store, so counting compares against memory
// that stays in the cache; adds are handled in small batches whose table
// slots are fetched ahead, so the cache misses of a batch overlap.
class value_tally {
   public:
    value_tally();

    // Counts one occurrence of the text in the `capacity` bytes at `field`:
    // the bytes before its first zero byte, or all of them if it has none.
    // The field is read up to the next call of values() and must stay
    // unchanged until then.
    void add(const char* field, std::size_t capacity);

    // Counts every add made so far, so that the fields they read may change
    // afterwards; more adds may follow.
    void settle() { count_pending(); }

    // The distinct texts in order of first appearance. Ends the counting:
    // call it once, after the last add.
    std::vector<tally_value> values();

   private:
    // A table slot: the upper half of the text's hash, so most mismatches
    // are told apart without reading the copy; the count, 0 for a free slot;
    // where the copy starts in texts_.
    struct slot {
        uint32_t hash_tag;
        int32_t count;
        uint64_t text_at;
    };
    struct pending_add {
        const char* text;
        std::size_t length;
        uint64_t hash;
    };
    static constexpr std::size_t BATCH = 16;

    void count_pending();
    void count_one(const pending_add& item);
    bool same_text(const slot& s, const pending_add& item) const;
    void remember(slot& s, const pending_add& item);
    void grow();

    std::vector<slot> slots_;
    std::size_t mask_;
    std::size_t used_ = 0;
    // Each copy: its length (8 bytes), its bytes, then zeros up to the next
    // multiple of 8 bytes, at least one.
    std::vector<uint64_t> texts_;
    pending_add pending_[BATCH];
    std::size_t pending_count_ = 0;
};

#endif
