// The bit set of records: its memory, its count and the walk over its set
// bits.
#include "filter/record_bits.h"

#include <bit>

namespace {

// Rounds up: 64 records take one word, 65 take two. The count is widened before the addition,
// which could overflow int32_t for a very large store.
std::size_t words_for(int32_t records) {
    if (records <= 0) return 0;
    return (static_cast<std::size_t>(records) + RECORDS_PER_WORD - 1) / RECORDS_PER_WORD;
}

// The bits of word `word` that belong to records in [begin, end).
uint64_t bits_within(std::size_t word, int32_t begin, int32_t end) {
    const auto first = static_cast<std::size_t>(begin);
    const auto last = static_cast<std::size_t>(end);  // one past
    const std::size_t low = word * RECORDS_PER_WORD;
    uint64_t mask = ~uint64_t{0};
    // For [70, 130), word 1 starts at 64 and loses bits 0 to 5; word 2 starts at 128 and keeps
    // only bits 0 and 1. Both shifts stay below 64, as they must to be defined, because collect
    // asks only for words that overlap the range.
    if (first > low) mask &= ~uint64_t{0} << (first - low);
    if (last < low + RECORDS_PER_WORD) mask &= (uint64_t{1} << (last - low)) - 1;
    return mask;
}

}  // namespace

void record_bits::resize(int32_t records) {
    const std::size_t needed = words_for(records);
    if (needed > capacity_) {
        words_ = std::make_unique_for_overwrite<uint64_t[]>(needed);
        capacity_ = needed;
    }
    records_ = records < 0 ? 0 : records;
}

void record_bits::release() {
    words_.reset();
    capacity_ = 0;
    records_ = 0;
}

std::size_t record_bits::word_count() const {
    return words_for(records_);
}

int32_t record_bits::count() const {
    int32_t set = 0;
    const std::size_t words = word_count();
    // No mask is applied to the last word, so a stray bit past the last record would be counted
    // too.
    for (std::size_t w = 0; w < words; ++w) set += std::popcount(words_[w]);
    return set;
}

int32_t record_bits::collect(int32_t begin, int32_t end, int32_t* indices) const {
    // An empty range has to leave here: with `end` at 0, the `end - 1` below would wrap around.
    if (begin >= end) return 0;
    int32_t found = 0;
    const std::size_t first = static_cast<std::size_t>(begin) / RECORDS_PER_WORD;
    const std::size_t last = (static_cast<std::size_t>(end) - 1) / RECORDS_PER_WORD;
    for (std::size_t w = first; w <= last; ++w) {
        const auto low = static_cast<int32_t>(w * RECORDS_PER_WORD);
        // Each round clears the lowest set bit, so the indices come out ascending and zero bits
        // cost no step.
        for (uint64_t bits = words_[w] & bits_within(w, begin, end); bits != 0; bits &= bits - 1) {
            indices[found++] = low + std::countr_zero(bits);
        }
    }
    return found;
}
