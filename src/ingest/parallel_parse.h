#ifndef VELDRASK_INGEST_PARALLEL_PARSE_H
#define VELDRASK_INGEST_PARALLEL_PARSE_H

// The lines of a chunk found and parsed on several threads at once, straight
// into the slots of the store they are given. The caller settles each
// parsed line on its own thread in file order, so that every count, number
// and message comes out as one thread gives it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ingest/chunk_reader.h"
#include "ingest/log_entry.h"
#include "ingest/log_parser.h"
#include "ingest/long_texts.h"
#include "store/worker_pool.h"

class chunk_lines {
   public:
    // Works on the threads of `pool`, which must outlive it.
    explicit chunk_lines(worker_pool& pool);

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

    // The physical line number of record line `k` counted from the chunk's
    // start, its first line 1.
    int64_t line_in_chunk(std::size_t k) const { return found_[k].line; }

    // Parses record lines [first, first + count) into slots[0 .. count),
    // on every thread, each record that fits numbered with its line,
    // `line_base` + line_in_chunk; their long texts are held back for settle.
    void parse(std::size_t first, std::size_t count, log_entry* slots, const char* source_path,
               int64_t line_base);

    // True when every line of the last parse fit the format and memory
    // held out: settle_fitting may take the place of settle.
    bool every_line_fits() const;

    // Settles every line of the last parse at once, each of which fit:
    // their long texts kept beside the store in file order and the numbers
    // of `slots` (those parse was given) made theirs. Throws std::bad_alloc
    // where memory ran out for them.
    void settle_fitting(log_entry* slots);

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
        // Its physical line number from 1: first in its part, then in the chunk.
        int64_t line;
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
        int64_t physical_lines = 0;  // blank ones included
        bool out_of_memory = false;
        // Where its lines go: the first's place among the chunk's lines, the
        // physical lines of the parts before it, and the blank lines just
        // before its first line that those parts end with.
        std::size_t first_line = 0;
        int64_t lines_before = 0;
        int64_t blanks_before = 0;
    };

    void find_in_part(std::size_t begin, std::size_t end, part& into) const;
    void parse_range(unsigned worker, std::size_t from, std::size_t to, std::size_t first,
                     log_entry* slots, const char* source_path, int64_t line_base);

    worker_pool& pool_;
    char* bytes_ = nullptr;
    std::vector<found_line> found_;
    int64_t blank_after_ = 0;
    std::vector<part> parts_;
    std::vector<parse_result> results_;
    std::size_t results_first_ = 0;
    std::vector<pending_long_texts> pending_;
    std::vector<std::string> last_lines_;               // each worker's copy of its last line
    std::vector<char> worker_fits_;                     // per worker: every line of its range fit
    std::vector<std::vector<std::size_t>> with_texts_;  // per worker: its lines that keep texts
};

#endif
