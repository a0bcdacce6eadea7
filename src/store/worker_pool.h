#ifndef VELDRASK_STORE_WORKER_POOL_H
#define VELDRASK_STORE_WORKER_POOL_H

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// Threads that wait for a task and run it side by side with the caller.
class worker_pool {
   public:
    // `threads` threads in all, the caller included (at least 1); fewer when
    // the system cannot start them all.
    explicit worker_pool(unsigned threads);
    ~worker_pool();
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    unsigned threads() const { return static_cast<unsigned>(helpers_.size()) + 1; }

    // How many of the threads share `amount` of work when each should get
    // at least `least` of it: 1 to threads().
    unsigned sharing(std::size_t amount, std::size_t least) const {
        return static_cast<unsigned>(std::clamp<std::size_t>(amount / least, 1, threads()));
    }

    // Runs task(0) .. task(count - 1) at once, count <= threads(), task(0)
    // on the calling thread; returns when every one has returned. The task
    // must not throw.
    void run(unsigned count, const std::function<void(unsigned)>& task);

    // Runs task(part, worker) once for each of `parts` parts, on up to
    // threads() threads at once, `worker` the number of the thread that
    // runs it (0 the caller). Each thread first takes the parts of its own
    // share, a run of about parts / threads() in order, then what is left
    // of the others' shares: a thread slower than the rest holds up no one.
    // Returns when every part is done. The task must not throw.
    void run_parts(unsigned parts, const std::function<void(unsigned, unsigned)>& task);

   private:
    // The parts of one thread's share not taken yet: from `next` to `end`.
    struct alignas(64) share {
        std::atomic<unsigned> next{0};
        unsigned end = 0;
    };

    void serve(unsigned index);

    std::vector<std::thread> helpers_;
    std::vector<share> shares_;
    std::mutex mutex_;
    std::condition_variable start_;
    std::condition_variable done_;
    // Written by run before generation_ moves on, read by the helpers after.
    const std::function<void(unsigned)>* task_ = nullptr;
    unsigned count_ = 0;
    std::atomic<unsigned> running_{0};
    std::atomic<uint64_t> generation_{0};
    std::atomic<bool> stopping_{false};
};

#endif
