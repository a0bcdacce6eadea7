#include "store/page_prefault.h"

#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <thread>

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int POPULATE_WRITE = MADV_POPULATE_WRITE;
#else
constexpr int POPULATE_WRITE = 23;  // the advice's value since Linux 5.14
#endif

// What a worker takes at a time: one huge page, aligned as the kernel
// aligns them.
constexpr std::uintptr_t CHUNK_BYTES = std::uintptr_t{2} << 20;
// A worker's stack: enough for its loop and the system calls it makes.
constexpr std::size_t WORKER_STACK_BYTES = std::size_t{256} << 10;

std::uintptr_t address_of(const char* p) {
    return reinterpret_cast<std::uintptr_t>(p);
}

// Makes the whole pages inside [begin, end) present and writable, as writes
// would, without writing. False when the kernel refuses: an older one does
// not know the advice.
bool fault_in(char* begin, char* end) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    std::uintptr_t first = (address_of(begin) + page - 1) & ~(page - 1);
    std::uintptr_t last = address_of(end) & ~(page - 1);
    if (last <= first) return true;
    return madvise(begin + (first - address_of(begin)), last - first, POPULATE_WRITE) == 0;
}

}  // namespace

page_prefault::page_prefault(unsigned workers) {
    workers_.reserve(workers);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setstacksize(&attributes, WORKER_STACK_BYTES);
    for (unsigned i = 0; i < workers; ++i) {
        pthread_t worker;
        if (pthread_create(&worker, &attributes, run_worker, this) != 0) break;
        pthread_setname_np(worker, WORKER_NAME);
        workers_.push_back(worker);
    }
    pthread_attr_destroy(&attributes);
}

page_prefault::~page_prefault() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (pthread_t worker : workers_) pthread_join(worker, nullptr);
}

void* page_prefault::run_worker(void* prefault) {
    static_cast<page_prefault*>(prefault)->work();
    return nullptr;
}

void page_prefault::pause() {
    std::unique_lock<std::mutex> lock(mutex_);
    block_ = nullptr;
    idle_.wait(lock, [this] { return busy_ == 0; });
}

void page_prefault::use_block(char* block, std::size_t bytes, std::size_t written) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        block_ = block;
        bytes_ = bytes;
        open_window(written);
    }
    wake_.notify_all();
}

void page_prefault::advance(std::size_t written) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (block_ == nullptr) return;
        std::size_t old_limit = limit_;
        open_window(written);
        if (limit_ <= old_limit) return;
    }
    // One worker; it wakes the next one if there is more to do.
    wake_.notify_one();
}

// What lies behind the written part is present already; the window ends
// AHEAD_BYTES past it on a chunk boundary, or at the block's end. The
// block's last chunk is included even when it is cut short: left out, the
// writer would fault in each of its pages itself before the block grows.
void page_prefault::open_window(std::size_t written) {
    next_ = std::max(next_, written);
    if (written + AHEAD_BYTES >= bytes_) {
        limit_ = bytes_;
        return;
    }
    std::uintptr_t start = address_of(block_);
    std::uintptr_t end = (start + written + AHEAD_BYTES) & ~(CHUNK_BYTES - 1);
    limit_ = end > start ? end - start : 0;
}

void page_prefault::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] {
            return stopping_ || (block_ != nullptr && !unsupported_ && next_ < limit_);
        });
        if (stopping_) return;
        // From the first byte not taken to the next chunk boundary.
        char* from = block_ + next_;
        std::uintptr_t boundary = (address_of(from) / CHUNK_BYTES + 1) * CHUNK_BYTES;
        std::size_t length = std::min(limit_ - next_, boundary - address_of(from));
        next_ += length;
        ++busy_;
        bool more = next_ < limit_;
        lock.unlock();
        if (more) wake_.notify_one();
        bool faulted = fault_in(from, from + length);
        lock.lock();
        --busy_;
        if (!faulted) unsupported_ = true;
        if (busy_ == 0) idle_.notify_all();
    }
}

unsigned usable_cores() {
    unsigned cores = std::thread::hardware_concurrency();
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        auto allowed_count = static_cast<unsigned>(CPU_COUNT(&allowed));
        if (cores == 0 || allowed_count < cores) cores = allowed_count;
    }
    return std::max(cores, 1u);
}
