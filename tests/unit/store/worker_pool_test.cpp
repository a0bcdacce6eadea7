#include "store/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

TEST(worker_pool, runs_every_task_once_each_time) {
    worker_pool pool(4);
    std::atomic<int> sum{0};
    for (int round = 0; round < 100; ++round) {
        pool.run(1 + round % 4, [&](unsigned k) { sum += static_cast<int>(k) + 1; });
    }
    // Rounds of 1, 2, 3, 4 tasks, 25 times: 25 * (1 + 3 + 6 + 10).
    EXPECT_EQ(sum.load(), 500);
}

TEST(worker_pool, runs_every_part_once_and_shares_out_a_held_up_threads_parts) {
    worker_pool pool(4);
    constexpr unsigned PARTS = 16;
    std::vector<std::atomic<int>> runs(PARTS);
    std::vector<std::atomic<unsigned>> run_by(PARTS);
    pool.run_parts(PARTS, [&](unsigned part, unsigned worker) {
        ++runs[part];
        run_by[part] = worker;
        // The thread of the second share is held up on its first part.
        if (part == PARTS / 4) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    });
    for (unsigned part = 0; part < PARTS; ++part) EXPECT_EQ(runs[part].load(), 1) << part;
    // The rest of the second share was taken by the others meanwhile.
    EXPECT_NE(run_by[PARTS / 4 + 3].load(), run_by[PARTS / 4].load());
}

}  // namespace
