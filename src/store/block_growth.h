#ifndef VELDRASK_STORE_BLOCK_GROWTH_H
#define VELDRASK_STORE_BLOCK_GROWTH_H

#include <cstddef>
#include <limits>
#include <memory>

#include "store/page_prefault.h"

// The growth of one block of memory that a single thread fills front to
// back: the block, from malloc, is moved by realloc as it grows, and once it
// is large and there is more than one core, worker threads fault in its
// pages just ahead of the bytes written (page_prefault.h), so that the
// filling thread does not wait for the kernel to provide each fresh page.
// Deals in bytes; the caller keeps the block and frees it.
class block_growth {
   public:
    // Makes `block`, whose first `written` bytes are filled, `bytes` long
    // and returns where it now lies; nullptr when memory runs out, the old
    // block then unchanged and still the caller's. No worker touches the
    // block while it moves; afterwards they work on the grown one.
    void* grow(void* block, std::size_t bytes, std::size_t written);

    // The filling thread's progress: the first `written` bytes of the block
    // last grown are filled. Inline, as it is told of every record; it
    // costs a comparison until the workers are due to hear of it.
    void note_written(std::size_t written) {
        if (written >= next_report_) report_written(written);
    }

    // Stops and joins the workers, so that only the calling thread runs.
    // Call it before the block is freed or changed by anyone else. Safe to
    // call more than once.
    void end_fill();

   private:
    static constexpr std::size_t NO_REPORT = std::numeric_limits<std::size_t>::max();

    void start_workers(char* block, std::size_t bytes, std::size_t written);
    void report_written(std::size_t written);

    std::unique_ptr<page_prefault> prefault_;
    std::size_t next_report_ = NO_REPORT;  // the written bytes the workers hear of next
};

#endif
