// A set of records of the store, one bit a record in 64-bit words: what one
// filter matches, or what the whole filter set lets through. Word-wide
// operations combine such sets, and the set bits are walked in record order.
#ifndef VELDRASK_FILTER_RECORD_BITS_H
#define VELDRASK_FILTER_RECORD_BITS_H

#include <cstddef>
#include <cstdint>
#include <memory>

inline constexpr int32_t RECORDS_PER_WORD = 64;

class record_bits {
   public:
    // Makes room for `records` bits and drops the old ones; the bits are
    // undefined until written. Keeps its memory when that suffices. Throws
    // std::bad_alloc when no memory is left; the set is unchanged then.
    void resize(int32_t records);

    // Frees the memory; the set then holds no record.
    void release();

    // The number of records the set has bits for.
    int32_t records() const { return records_; }

    // The words, bit k of word w for record 64 * w + k. A writer keeps the
    // bits past the last record zero.
    std::size_t word_count() const;
    uint64_t* words() { return words_.get(); }
    const uint64_t* words() const { return words_.get(); }

    // The number of set bits.
    int32_t count() const;

    // Writes the records in [begin, end) whose bits are set to `indices`,
    // ascending, and returns how many there are. Requires
    // 0 <= begin <= end <= records() and room for end - begin indices.
    int32_t collect(int32_t begin, int32_t end, int32_t* indices) const;

   private:
    std::unique_ptr<uint64_t[]> words_;
    std::size_t capacity_ = 0;  // words allocated
    int32_t records_ = 0;
};

#endif
