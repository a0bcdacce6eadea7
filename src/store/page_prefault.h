#ifndef VELDRASK_STORE_PAGE_PREFAULT_H
#define VELDRASK_STORE_PAGE_PREFAULT_H

#include <pthread.h>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

// Worker threads that fault in the pages of a block just ahead of the one
// thread that fills it front to back, so that the filling thread does not
// wait for the kernel to provide fresh pages. The workers only ask the
// kernel to make pages present (as a write would, without writing), so the
// block's contents never change; they never touch memory outside the block
// or further than AHEAD_BYTES past what is written.
class page_prefault {
   public:
    // The name each worker thread carries.
    static constexpr char WORKER_NAME[] = "page_prefault";
    // Bytes past the written part that the workers may fault in.
    static constexpr std::size_t AHEAD_BYTES = std::size_t{64} << 20;

    // Starts up to `workers` threads (fewer when the system gives no more),
    // idle until use_block; each takes a small stack, so that the process's
    // address space stays as without them. Without threads every call does
    // nothing.
    explicit page_prefault(unsigned workers);
    // Stops and joins the workers.
    ~page_prefault();
    page_prefault(const page_prefault&) = delete;
    page_prefault& operator=(const page_prefault&) = delete;

    // Returns once no worker touches the block; they wait until the next
    // use_block. Call it before the block is moved or freed.
    void pause();

    // The block to work on from now on, `bytes` long, whose first `written`
    // bytes are filled. The pages the workers reached in the block before
    // are taken as present: a block moved with its contents, as realloc
    // moves it, keeps them.
    void use_block(char* block, std::size_t bytes, std::size_t written);

    // The filling thread's progress: the first `written` bytes are filled.
    void advance(std::size_t written);

   private:
    static void* run_worker(void* prefault);
    void work();
    void open_window(std::size_t written);

    std::mutex mutex_;
    std::condition_variable wake_;  // more to fault in, a block, or the stop
    std::condition_variable idle_;  // the last worker left the block
    char* block_ = nullptr;         // null while paused
    std::size_t bytes_ = 0;
    std::size_t next_ = 0;      // offset of the first byte no worker took yet
    std::size_t limit_ = 0;     // offset the workers may fault in up to
    unsigned busy_ = 0;         // workers faulting in pages of the block
    bool unsupported_ = false;  // the kernel refused the advice: nothing more to do
    bool stopping_ = false;
    std::vector<pthread_t> workers_;
};

// How many threads, the caller's included, may run at once on this
// process's cores: at least 1.
unsigned usable_cores();

#endif
