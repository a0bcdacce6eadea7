// The tally's memory beside its tables: the blocks that hold the copies of
// longer texts, and how they are made and reused.
#include <algorithm>
#include <cstdint>

#include "reports/value_tally.h"
#include "store/huge_pages.h"

namespace {

constexpr std::size_t BLOCK_WORDS = std::size_t{1} << 20;  // 8 MiB of copies

}  // namespace

void value_tally::reset(std::size_t expected_adds, tally_slots slots) {
    slots_ = slots;
    narrow_.clear(expected_adds);
    wide_.clear(expected_adds);
    for (block& b : blocks_) b.used = 0;
    current_block_ = 0;
    used_ = 0;
    counted_ = 0;
    pending_count_ = 0;
    found_.clear();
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
