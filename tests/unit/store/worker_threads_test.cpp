/*
 * Checks how a total size is cut into ranges under a given thread setting, and what that setting
 * reads back as. The setting outlives each call, so both tests end by passing 0, which brings the
 * default back for later tests.
 */
#include "store/worker_threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// The ranges cover the whole once, in consecutive pieces no shorter than
// asked, no more of them than the threads allowed.
TEST(run_in_ranges, covers_the_whole_once_in_at_most_the_allowed_ranges) {
    struct row {
        const char* why;
        std::size_t size;
        std::size_t smallest;
        unsigned threads;
        std::size_t ranges;
    };
    // The smallest size can cap the count below the threads: 1000 / 300 gives 3 ranges although 8
    // threads are allowed.
    const row rows[] = {
        {"one thread: one range", 1000, 10, 1, 1},
        {"as many ranges as threads", 1000, 10, 4, 4},
        {"no more ranges than the smallest allows", 1000, 300, 8, 3},
        {"a whole shorter than the smallest: one range", 100, 300, 8, 1},
        {"nothing to do: one empty range", 0, 10, 8, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        set_worker_threads(r.threads);
        std::mutex mutex;
        std::vector<std::pair<std::size_t, std::size_t>> seen;
        run_in_ranges(r.size, r.smallest, [&](std::size_t begin, std::size_t end) {
            // The callback may run on several threads at once, and push_back on a shared vector
            // needs the lock.
            std::lock_guard<std::mutex> lock(mutex);
            seen.emplace_back(begin, end);
        });
        // Ranges are recorded in whatever order the threads reach the lock, so they are sorted by
        // start before the check for gaps and overlaps.
        std::sort(seen.begin(), seen.end());
        ASSERT_EQ(seen.size(), r.ranges);
        std::size_t next = 0;
        for (const auto& [begin, end] : seen) {
            EXPECT_EQ(begin, next);
            EXPECT_TRUE(end > begin || r.size == 0);
            next = end;
        }
        EXPECT_EQ(next, r.size);
    }
    set_worker_threads(0);
}

TEST(worker_threads, default_is_the_cores_at_most_sixteen) {
    set_worker_threads(0);
    EXPECT_GE(worker_threads(), 1u);
    EXPECT_LE(worker_threads(), DEFAULT_MOST_WORKER_THREADS);
    set_worker_threads(40);
    EXPECT_EQ(worker_threads(), 40u);
    set_worker_threads(0);
}

}  // namespace
