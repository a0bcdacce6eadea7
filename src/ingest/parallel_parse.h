#ifndef VELDRASK_INGEST_PARALLEL_PARSE_H
#define VELDRASK_INGEST_PARALLEL_PARSE_H

// The lines of a chunk found and parsed on several threads at once, straight
// into the slots of the store they are given. The caller settles each
// parsed line on its own thread in file order, so that every count, number
// and message comes out as one thread gives it.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ingest/chunk_reader.h"
#include "ingest/log_entry.h"
#include "ingest/log_parser.h"
#include "ingest/long_texts.h"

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

    // Runs task(0) .. task(count - 1) at once, count <= threads(), task(0)
    // on the calling thread; returns when every one has returned. The task
    // must not throw.
    void run(unsigned count, const std::function<void(unsigned)>& task);

   private:
    void serve(unsigned index);

    std::vector<std::thread> helpers_;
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

class chunk_lines {
   public:
    // Works on `threads` threads, the caller included.
    explicit chunk_lines(unsigned threads);

    // Finds the lines of `chunk`, which stays the caller's and is written to
    // by parse. Throws std::bad_alloc when memory runs out.
    void find_lines(const line_chunk& chunk);

    // The lines that are not blank (is_blank_line), in file order.
    std::size_t record_lines() const { return found_.size(); }

    // The blank lines just before record line `k`; with k == record_lines()
    // those after the last one.
    int64_t blank_before(std::size_t k) const {
        return k < found_.size() ? found_[k].blank_before : blank_after_;
    }

    // Record line `k` (its line end kept) and its length.
    const char* text(std::size_t k) const { return bytes_ + found_[k].offset; }
    std::size_t length(std::size_t k) const { return found_[k].length; }

    // Parses record lines [first, first + count) into slots[0 .. count),
    // on every thread; their long texts are held back for settle.
    void parse(std::size_t first, std::size_t count, log_entry* slots, const char* source_path);

    // The fault parse found in record line `k` of the last parse, after its
    // long texts were kept beside the store in file order and, when it fits,
    // `entry`'s numbers made theirs. Throws std::bad_alloc where memory ran
    // out for the line.
    line_fault settle(std::size_t k, log_entry& entry);

   private:
    struct found_line {
        std::size_t offset;
        std::size_t length;
        int64_t blank_before;
    };
    struct parse_result {
        line_fault fault;
        bool out_of_memory;
        uint32_t worker;
        uint32_t first_text;  // in that worker's pending texts
        uint32_t texts;
    };
    struct part {
        std::vector<found_line> lines;
        int64_t blank_after = 0;
        bool out_of_memory = false;
    };

    void find_in_part(std::size_t begin, std::size_t end, part& into) const;
    void parse_range(unsigned worker, std::size_t from, std::size_t to, std::size_t first,
                     log_entry* slots, const char* source_path);

    worker_pool pool_;
    char* bytes_ = nullptr;
    std::vector<found_line> found_;
    int64_t blank_after_ = 0;
    std::vector<part> parts_;
    std::vector<parse_result> results_;
    std::size_t results_first_ = 0;
    std::vector<pending_long_texts> pending_;
    std::vector<std::string> last_lines_;  // each worker's copy of its last line
};

#endif
