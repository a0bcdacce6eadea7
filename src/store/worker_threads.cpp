/*
 * Keeps one pool for all passes and splits index ranges over it; a changed thread setting takes
 * effect at the next request for the pool.
 */
#include "store/worker_threads.h"

#include <algorithm>
#include <memory>

#include "store/page_prefault.h"

namespace {

unsigned chosen = 0;  // 0: the default

std::unique_ptr<worker_pool> shared_pool;
unsigned shared_pool_wanted = 0;  // the threads it was started with

}  // namespace

unsigned worker_threads() {
    if (chosen != 0) return chosen;
    return std::clamp(usable_cores(), 1u, DEFAULT_MOST_WORKER_THREADS);
}

void set_worker_threads(unsigned threads) {
    chosen = threads;
}

worker_pool& shared_worker_pool() {
    const unsigned wanted = worker_threads();
    if (shared_pool == nullptr || shared_pool_wanted != wanted) {
        // Joins the old helpers before new ones start; references returned earlier dangle from
        // here.
        shared_pool.reset();
        shared_pool = std::make_unique<worker_pool>(wanted);
        // Not threads(): a pool that started fewer would then be rebuilt at every call.
        shared_pool_wanted = wanted;
    }
    return *shared_pool;
}

void run_in_ranges(std::size_t size, std::size_t smallest,
                   const std::function<void(std::size_t begin, std::size_t end)>& work) {
    worker_pool& pool = shared_worker_pool();
    // A `smallest` of 0 would divide by zero in sharing.
    const unsigned ranges = pool.sharing(size, std::max<std::size_t>(smallest, 1));
    if (ranges == 1) {
        work(0, size);
        return;
    }
    // Neighbours share a bound, leaving no gap: 10 in 3 ranges gives [0,3), [3,6), [6,10).
    pool.run(ranges, [&](unsigned k) { work(size * k / ranges, size * (k + 1) / ranges); });
}
