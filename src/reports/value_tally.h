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
// without reading a copy again. An add is counted LOOKAHEAD adds after its
// table slot was asked for, so the cache misses of many adds overlap.
// A tally is meant to be reset and reused: its table and blocks stay
// allocated, so the next count writes memory that is already in place.
class value_tally {
   public:
    value_tally();

    // Forgets every text and sizes the table for `expected_adds` adds, the
    // most distinct texts that can follow. More adds are still counted right.
    // Keeps the memory of earlier counts.
    void reset(std::size_t expected_adds);

    // Counts one occurrence of the text in the `capacity` bytes at `field`:
    // the bytes before its first zero byte, or all of them if it has none.
    // The field is read up to the next call of values() and must stay
    // unchanged until then.
    void add(const char* field, std::size_t capacity);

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
        void operator()(slot* table) const { std::free(table); }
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
    static constexpr std::size_t LOOKAHEAD = 16;

    static block new_block(std::size_t words);

    template <class Visit>
    void for_each_copy(Visit visit) const;
    void count_pending();
    void count_one(const pending_add& item);
    void remember(slot& s, const pending_add& item);
    uint64_t* claim_words(std::size_t words);
    void clear_table();
    void forget_copies();
    void use_table(std::size_t slot_count);
    void grow();

    // The table: slot_count_ slots in use (a power of two) of table_size_;
    // the slots past those in use are free.
    std::unique_ptr<slot[], free_memory> slots_;
    std::size_t table_size_ = 0;
    std::size_t slot_count_ = 0;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
    // Each copy: its length, its count and its hash (a word each), its
    // bytes, then zeros up to the next multiple of 8 bytes, at least one.
    // Copies lie in first-appearance order, block after block.
    std::vector<block> blocks_;
    std::size_t current_block_ = 0;
    std::vector<tally_value> found_;
    // The adds not counted yet, oldest first from pending_next_ once all
    // LOOKAHEAD places are taken.
    pending_add pending_[LOOKAHEAD];
    std::size_t pending_count_ = 0;
    std::size_t pending_next_ = 0;
};

#endif
