#include "store/block_growth.h"

#include <algorithm>
#include <cstdlib>

#include "store/huge_pages.h"

namespace {

// Workers fault in the pages just ahead of the bytes written once the block
// is this large and there is more than one core: the filling would otherwise
// wait for the kernel to provide each fresh page, which after a pause takes
// longer than the parsing.
constexpr std::size_t PREFAULT_FROM_BYTES = std::size_t{16} << 20;
constexpr unsigned MOST_PREFAULT_WORKERS = 8;
// Bytes written between two reports of the write position to the workers.
constexpr std::size_t PREFAULT_REPORT_STEP = std::size_t{1} << 20;

}  // namespace

void* block_growth::grow(void* block, std::size_t bytes, std::size_t written) {
    // No worker may touch the block while realloc moves it.
    if (prefault_ != nullptr) prefault_->pause();
    void* grown = std::realloc(block, bytes);
    if (grown == nullptr) return nullptr;
    // The block is filled front to back.
    advise_huge_pages(grown, bytes);
    start_workers(static_cast<char*>(grown), bytes, written);
    return grown;
}

void block_growth::end_fill() {
    prefault_.reset();
    next_report_ = NO_REPORT;
}

// Starts the workers once the block is large enough, and points them at
// the block as it is now.
void block_growth::start_workers(char* block, std::size_t bytes, std::size_t written) {
    if (prefault_ == nullptr) {
        if (bytes < PREFAULT_FROM_BYTES) return;
        unsigned cores = usable_cores();
        if (cores < 2) return;
        prefault_ = std::make_unique<page_prefault>(std::min(cores - 1, MOST_PREFAULT_WORKERS));
    }
    prefault_->use_block(block, bytes, written);
    next_report_ = written + PREFAULT_REPORT_STEP;
}

void block_growth::report_written(std::size_t written) {
    prefault_->advance(written);
    next_report_ = written + PREFAULT_REPORT_STEP;
}
