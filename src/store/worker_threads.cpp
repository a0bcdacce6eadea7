#include "store/worker_threads.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

#include "store/page_prefault.h"

namespace {

unsigned chosen = 0;  // 0: the default

}  // namespace

unsigned worker_threads() {
    if (chosen != 0) return chosen;
    return std::clamp(usable_cores(), 1u, DEFAULT_MOST_WORKER_THREADS);
}

void set_worker_threads(unsigned threads) {
    chosen = threads;
}

void run_in_ranges(std::size_t size, std::size_t smallest,
                   const std::function<void(std::size_t begin, std::size_t end)>& work) {
    const std::size_t most = smallest == 0 ? size : size / smallest;
    const std::size_t ranges = std::clamp<std::size_t>(most, 1, worker_threads());
    if (ranges == 1) {
        work(0, size);
        return;
    }
    const auto bound = [size, ranges](std::size_t k) { return size * k / ranges; };
    std::vector<std::thread> started;
    started.reserve(ranges - 1);
    std::size_t left_over = ranges;  // the first range not handed to a thread
    for (std::size_t k = 1; k < ranges; ++k) {
        try {
            started.emplace_back(work, bound(k), bound(k + 1));
        } catch (const std::system_error&) {
            left_over = k;
            break;
        }
    }
    work(bound(0), bound(1));
    for (std::size_t k = left_over; k < ranges; ++k) work(bound(k), bound(k + 1));
    for (std::thread& thread : started) thread.join();
}
