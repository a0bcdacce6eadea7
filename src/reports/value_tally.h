#ifndef VELDRASK_REPORTS_VALUE_TALLY_H
#define VELDRASK_REPORTS_VALUE_TALLY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// One distinct text and how often it was added.
struct tally_value {
    const char* text;  // zero-terminated, owned by the tally
    int32_t count;
    uint64_t first_seen;  // the position of the text's first add among the distinct texts
};

// Counts the distinct texts of text fields in time linear in the number of
// adds, with an open-addressing hash table, and may give each text its
// position among them, so that a record can hold its text as a number.
// A slot of the table holds a text's hash, count and place in the order of
// first appearance, and the text itself when it is shorter than 16 bytes, as
// most addresses are: such a text is counted from its slot alone. A longer
// text is copied once into blocks filled front to back, and its slot points
// to the copy. The table grows without reading a copy.
// Adds are handled in small batches whose table slots are fetched ahead, so
// the cache misses of a batch overlap.
// Every count starts in a table for the texts of a typical field, 32768.
// When it fills, a count where nearly every add brought a new text moves to
// a table sized for the adds expected at that rate, and so grows only once;
// any other count doubles its table as it fills.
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
    void add(const char* field, std::size_t capacity) {
        add_numbered(field, capacity, unasked_number_);
    }

    // Counts the text as add does, and by the next settle() or values()
    // writes into `number` the position among the distinct texts in which it
    // came first (its first_seen). `number` must stay in place until then.
    void add_numbered(const char* field, std::size_t capacity, uint32_t& number);

    // The distinct texts so far.
    std::size_t distinct() const { return used_; }

    // Counts every add made so far, so that the fields they read may change
    // afterwards; more adds may follow.
    void settle() { count_pending(); }

    // The distinct texts, in no particular order (first_seen gives the order
    // of first appearance); the caller may reorder them. Ends the counting:
    // call it once, after the last add. The values and their texts stay
    // valid until the next reset.
    std::span<tally_value> values();

   private:
    // The first 16 bytes of a text, zero-filled after its end.
    static constexpr std::size_t HEAD_WORDS = 2;
    static constexpr std::size_t HEAD_BYTES = 8 * HEAD_WORDS;
    // The length a slot gives for a text of HEAD_BYTES bytes or more.
    static constexpr uint32_t COPIED = UINT32_MAX;

    // A table slot, two to a cache line, free while its count is 0. For a
    // text shorter than HEAD_BYTES, `words` is the text zero-filled, so that
    // it ends within the slot; for a longer one, its first eight bytes and
    // the address of its copy. The hash gives the slot's position in tables
    // of up to 2^32 slots, more than memory holds.
    struct alignas(32) slot {
        uint64_t words[HEAD_WORDS];
        uint32_t hash;
        uint32_t count;
        uint32_t order;   // its text's position among the distinct texts
        uint32_t length;  // or COPIED
    };
    struct unmap_table {
        std::size_t bytes;
        void operator()(slot* slots) const;
    };
    // A mapped table of `size` slots; those outside the slots in use are
    // free.
    struct table {
        std::unique_ptr<slot[], unmap_table> slots;
        std::size_t size = 0;
    };
    // A block of copies: `used` of its `size` words are filled.
    struct block {
        std::unique_ptr<uint64_t[]> words;
        std::size_t size;
        std::size_t used;
    };
    // An add not yet counted, with its text measured: its first words as a
    // slot holds them.
    struct pending_add {
        const char* text;
        std::size_t length;
        uint64_t words[HEAD_WORDS];
        uint32_t hash;
        uint32_t* number;  // where its text's position goes
    };
    static constexpr std::size_t BATCH = 16;

    static table new_table(std::size_t size);
    static block new_block(std::size_t words);
    static void measure(const char* field, std::size_t capacity, pending_add& item);

    void count_pending();
    static bool is_copy_of(const uint64_t* copy, const pending_add& item);
    uint32_t count_one(const pending_add& item);
    void remember(slot& s, const pending_add& item);
    uint64_t* claim_words(std::size_t words);
    void use_slots(slot* slots, std::size_t count);
    static tally_value value_of(const slot& s);
    bool in_first_table() const { return slots_ == first_.slots.get(); }
    // Whether the texts are in the first table and few: a walk over all
    // its slots would cost more than reading theirs.
    bool few_in_first_table() const { return in_first_table() && used_ * 8 < slot_count_; }
    // Where a text of this hash is first looked for: the hash scaled to the
    // slots in use, so a table may have any size, in proportion to the
    // texts it is sized for.
    std::size_t home(uint32_t hash) const {
        return static_cast<std::size_t>((uint64_t{hash} * slot_count_) >> 32);
    }
    // The slot looked at after slot `at`.
    std::size_t after(std::size_t at) const { return at + 1 == slot_count_ ? 0 : at + 1; }
    void grow();

    table first_;  // where every count starts
    // Where each text was put in the first table, in the order they came.
    std::unique_ptr<uint32_t[]> first_places_;
    table sized_;  // kept for the counts that outgrow the first table
    // The slots in use: the first slot_count_ of one of the two tables.
    slot* slots_ = nullptr;
    std::size_t slot_count_ = 0;
    std::size_t used_ = 0;     // distinct texts
    std::size_t counted_ = 0;  // adds counted
    std::size_t expected_adds_ = 0;
    // Each copy: its length (a word), its bytes, then zeros up to the next
    // multiple of 8 bytes, at least one.
    std::vector<block> blocks_;
    std::size_t current_block_ = 0;
    std::vector<tally_value> found_;
    pending_add pending_[BATCH];
    uint32_t unasked_number_ = 0;  // the position of an add that asks for none
    std::size_t pending_count_ = 0;
};

#endif
