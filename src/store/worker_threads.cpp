#include "store/worker_threads.h"

#include <algorithm>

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
