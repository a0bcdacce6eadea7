#include "store/worker_pool.h"

#include <system_error>

namespace {

constexpr int YIELD_TURNS = 200;

}  // namespace

worker_pool::worker_pool(unsigned threads) {
    // A thread the system cannot start leaves the work to fewer.
    try {
        for (unsigned index = 1; index < threads; ++index) {
            helpers_.emplace_back([this, index] { serve(index); });
        }
    } catch (const std::system_error&) {
    }
    shares_ = std::vector<share>(helpers_.size() + 1);
}

worker_pool::~worker_pool() {
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_.store(true, std::memory_order_release);
    }
    start_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
}

// Waits a little by yielding before it sleeps: the next task mostly comes
// within microseconds, and waking a sleeping thread costs more than that.
// Yielding, not spinning, leaves the processor to any other thread that is
// ready, such as the store's prefault workers while the dialogue loads.
template <typename Ready>
void wait_for(std::mutex& mutex, std::condition_variable& changed, Ready ready) {
    for (int turn = 0; turn < YIELD_TURNS; ++turn) {
        if (ready()) return;
        std::this_thread::yield();
    }
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, ready);
}

void worker_pool::serve(unsigned index) {
    uint64_t seen = 0;
    for (;;) {
        wait_for(mutex_, start_, [&] {
            return stopping_.load(std::memory_order_acquire) ||
                   generation_.load(std::memory_order_acquire) != seen;
        });
        if (stopping_.load(std::memory_order_acquire)) return;
        seen = generation_.load(std::memory_order_acquire);
        // Every helper reports back, so that none still reads the task
        // when the next one is set.
        if (index < count_) (*task_)(index);
        if (running_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_one();
        }
    }
}

void worker_pool::run(unsigned count, const std::function<void(unsigned)>& task) {
    if (count <= 1) {
        task(0);
        return;
    }
    task_ = &task;
    count_ = count;
    running_.store(static_cast<unsigned>(helpers_.size()), std::memory_order_relaxed);
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        generation_.fetch_add(1, std::memory_order_release);
    }
    start_.notify_all();
    task(0);
    wait_for(mutex_, done_, [this] { return running_.load(std::memory_order_acquire) == 0; });
}

void worker_pool::run_parts(unsigned parts, const std::function<void(unsigned, unsigned)>& task) {
    const unsigned workers = std::min(parts, threads());
    for (unsigned worker = 0; worker < workers; ++worker) {
        shares_[worker].next.store(parts * worker / workers, std::memory_order_relaxed);
        shares_[worker].end = parts * (worker + 1) / workers;
    }
    // Published to the helpers by run, as the task is.
    run(workers, [&](unsigned worker) {
        for (unsigned k = 0; k < workers; ++k) {
            share& taken = shares_[(worker + k) % workers];
            while (taken.next.load(std::memory_order_relaxed) < taken.end) {
                const unsigned part = taken.next.fetch_add(1, std::memory_order_relaxed);
                if (part >= taken.end) break;
                task(part, worker);
            }
        }
    });
}
