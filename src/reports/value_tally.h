#ifndef VELDRASK_REPORTS_VALUE_TALLY_H
#define VELDRASK_REPORTS_VALUE_TALLY_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "reports/tally_table.h"

// One distinct text and how often it was added.
struct tally_value {
    const char* text;  // zero-terminated, owned by the tally
    int32_t count;
    uint64_t first_seen;  // the position of the text's first add among the distinct texts
};

// The slots a count keeps its texts in (tally_table.h): narrow ones, two to
// a cache line, hold a text shorter than 16 bytes, as most addresses are;
// wide ones, a line each, hold one shorter than 48 bytes, as most URL paths
// are. A longer text is copied into blocks beside the table, and its slot
// points to the copy. Any texts are counted right in either; the slots that
// hold most of a field's texts whole count them fastest, and narrow ones
// take half the memory.
enum class tally_slots { narrow, wide };

// Counts the distinct texts of text fields in time linear in the number of
// adds, with an open-addressing hash table, and may give each text its
// position among them, so that a record can hold its text as a number.
// A text that fits its slot is counted from the one cache line the slot
// lies in; a longer one is copied once, and compared with its copy when met
// again. The table grows without reading a copy.
// The slot of each add is fetched a fixed number of adds before it is
// counted, so that the cache misses of the adds in between overlap.
// A tally is meant to be reset and reused: its blocks and the large table of
// the slots that last outgrew their first table stay allocated, so that the
// next count in them writes memory that is already in place.
class value_tally {
   public:
    // A tally whose first count keeps its texts in `slots`.
    explicit value_tally(tally_slots slots = tally_slots::narrow) : slots_(slots) {}

    // Forgets every text and expects `expected_adds` adds, the most
    // distinct texts that can follow; more adds are still counted right.
    // The next count keeps its texts in `slots`. Keeps the memory of
    // earlier counts.
    void reset(std::size_t expected_adds, tally_slots slots = tally_slots::narrow);

    // Counts one occurrence of the text in the `capacity` bytes at `field`:
    // the bytes before its first zero byte, or all of them if it has none.
    // The field is read up to the next call of settle() or values() and
    // must stay unchanged until then.
    void add(const char* field, std::size_t capacity) {
        add_numbered(field, capacity, unasked_number_);
    }

    // Counts the `length` bytes at `text`, none of them zero, of which
    // `readable` (at least `length`) may be loaded: a text whose length is
    // known is not searched for its end. Read as add reads its field.
    void add_text(const char* text, std::size_t length, std::size_t readable);

    // Counts the text of the field as add does, unless it fills all of the
    // field's bytes but the last, and so may be the start of a longer text
    // kept elsewhere: returns whether it counted it. For wide slots, a field
    // of WIDE_BYTES or more is read from its start to WIDE_BYTES at once.
    bool add_unless_full(const char* field, std::size_t capacity);

    // Counts the text as add does, and by the next settle() or values()
    // writes into `number` the position among the distinct texts in which it
    // came first (its first_seen). `number` must stay in place until then.
    void add_numbered(const char* field, std::size_t capacity, uint32_t& number);

    // The distinct texts counted so far.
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
    static constexpr std::size_t NARROW_BYTES = 8 * narrow_slot::WORDS;
    static constexpr std::size_t WIDE_BYTES = 8 * wide_slot::WORDS;

    // A block of copies: `used` of its `size` words are filled.
    struct block {
        std::unique_ptr<uint64_t[]> words;
        std::size_t size;
        std::size_t used;
    };
    // An add not yet counted, with its text measured: its words as a wide
    // slot holds them (for a copied text, only the first).
    struct pending_add {
        const char* text;
        std::size_t length;
        uint64_t words[wide_slot::WORDS];
        uint32_t hash;
        uint32_t* number;  // where its text's position goes
    };
    // Adds between the fetch of a slot and the counting in it; a power of 2.
    static constexpr std::size_t AHEAD = 16;

    static block new_block(std::size_t words);
    static bool measure_short_field(const char* field, std::size_t capacity, pending_add& item);
    static void clear_wide_words(pending_add& item);
    void measure_wide_field(const char* field, std::size_t capacity, pending_add& item) const;
    void measure_in_field(const char* field, std::size_t capacity, pending_add& item) const;
    void measure(const char* text, std::size_t length, std::size_t readable,
                 pending_add& item) const;

    pending_add& next_pending();
    void queue(pending_add& item, uint32_t& number);
    void count_pending();
    void count_first_pending();
    static bool is_copy_of(const uint64_t* copy, const pending_add& item);
    uint32_t count_one(const pending_add& item);
    template <class Slot>
    uint32_t count_in(tally_table<Slot>& table, const pending_add& item);
    template <class Slot, class Same, class Fill>
    uint32_t count_in(tally_table<Slot>& table, const pending_add& item, Same same, Fill fill);
    template <class Slot>
    void put_copy(Slot& s, const pending_add& item);
    template <class Slot>
    void give_back_other_than(const tally_table<Slot>& table);
    uint64_t* claim_words(std::size_t words);

    tally_slots slots_;  // those of the count
    tally_table<narrow_slot> narrow_;
    tally_table<wide_slot> wide_;
    std::size_t used_ = 0;     // distinct texts
    std::size_t counted_ = 0;  // adds counted
    // Each copy: its length (a word), its bytes, then zeros up to the next
    // multiple of 8 bytes, at least one.
    std::vector<block> blocks_;
    std::size_t current_block_ = 0;
    std::vector<tally_value> found_;
    // The adds not yet counted, the oldest at counted_ % AHEAD.
    pending_add pending_[AHEAD];
    std::size_t pending_count_ = 0;
    uint32_t unasked_number_ = 0;  // the position of an add that asks for none
};

#endif
