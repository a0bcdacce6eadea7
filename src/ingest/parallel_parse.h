#ifndef VELDRASK_INGEST_PARALLEL_PARSE_H
#define VELDRASK_INGEST_PARALLEL_PARSE_H

// The lines of a chunk found and parsed on several threads at once, each
// thread the lines of the part of the chunk it was given, straight into the
// slots of the store. The caller settles each parsed line on its own thread
// in file order, so that every count, number and message comes out as one
// thread gives it.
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
    // by parse, in parts on every thread. Throws std::bad_alloc when memory
    // runs out.
    void find_lines(const line_chunk& chunk);

    // The number of parts `bytes` bytes are found and parsed in.
    unsigned parts_for(std::size_t bytes) const;

    // Where part `k` of `parts` parts of `length` bytes begins; with
    // k == parts, where the last one ends.
    static std::size_t part_begin(std::size_t length, unsigned parts, unsigned k) {
        return k == parts ? length : length / parts * k;
    }

    // The same as find_lines in three steps, for a reader whose threads
    // find the lines of the parts they have just read: start_parts on this
    // thread before `parts` (parts_for) parts of `bytes` are read,
    // find_in_part on a thread of the pool once bytes[begin, end) of part
    // `part` are in, and join_parts here when every part was found and the
    // chunk is known. Parts follow each other, the first at the chunk's
    // start; bytes past the chunk's end are passed over. join_parts throws
    // std::bad_alloc when memory ran out.
    void start_parts(char* bytes, unsigned parts);
    void find_in_part(unsigned part, std::size_t begin, std::size_t end);
    void join_parts(const line_chunk& chunk);

    // The lines that are not blank (is_blank_line), in file order.
    std::size_t record_lines() const { return record_lines_; }

    // The blank lines just before record line `k`; with k == record_lines()
    // those after the last one.
    int64_t blank_before(std::size_t k) const {
        return k < record_lines_ ? line_of(k).blank_before : blank_after_;
    }

    // Record line `k` (its line end kept) and its length.
    const char* text(std::size_t k) const { return bytes_ + line_of(k).offset; }
    std::size_t length(std::size_t k) const { return line_of(k).length; }

    // The physical line number of record line `k` counted from the chunk's
    // start, its first line 1.
    int64_t line_in_chunk(std::size_t k) const {
        const part& holder = part_of(k);
        return holder.lines_before + holder.record_line(k).line;
    }

    // Parses record lines [first, first + count) into slots[0 .. count) on
    // every thread, those of the whole chunk each part's mostly on the
    // thread that found them, each record that fits numbered with its line,
    // `line_base` + line_in_chunk; their long texts are held back for
    // settle.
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
        int64_t line;  // its physical line number in its part, from 1
    };
    struct parse_result {
        line_fault fault;
        bool out_of_memory;
        uint32_t run;
        uint32_t first_text;  // in its run's pending texts
        uint32_t texts;
    };
    // Record lines [begin, end), parsed by one thread.
    struct line_run {
        std::size_t begin;
        std::size_t end;
    };
    // A part holds the lines that end in it. Its thread finds those that
    // also begin in it; the first, which mostly begins in a part before, is
    // put in lines[0] when the parts are joined, and a last line without
    // its line end after the others. Each part lies on a cache line of its
    // own: the threads write their parts at once.
    struct alignas(64) part {
        std::vector<found_line> lines;
        std::size_t begin = 0;
        std::size_t first_end = 0;  // after its first line end; 0 without one
        std::size_t last_end = 0;   // after its last line end
        int64_t blank_after = 0;    // blank lines after its last line found here
        int64_t physical_lines = 0;
        bool out_of_memory = false;
        // Set when the parts are joined: lines[0] is no record line (1) or
        // is one (0); the place of its first record line among the chunk's;
        // the physical lines of the parts before it.
        std::size_t skipped = 1;
        std::size_t first_record = 0;
        int64_t lines_before = 0;
        std::size_t records() const { return lines.size() - skipped; }
        // Record line `k` of the chunk, which this part holds.
        const found_line& record_line(std::size_t k) const {
            return lines[k - first_record + skipped];
        }
    };

    const part& part_of(std::size_t k) const;
    const found_line& line_of(std::size_t k) const { return part_of(k).record_line(k); }
    void parse_run(unsigned index, unsigned worker, std::size_t first, log_entry* slots,
                   const char* source_path, int64_t line_base);

    worker_pool& pool_;
    char* bytes_ = nullptr;
    unsigned parts_used_ = 0;
    std::vector<part> parts_;
    std::size_t record_lines_ = 0;
    int64_t blank_after_ = 0;
    std::vector<parse_result> results_;
    std::size_t results_first_ = 0;
    std::vector<pending_long_texts> pending_;           // per run: the long texts it held back
    std::vector<line_run> runs_;                        // of the last parse
    std::vector<std::string> last_lines_;               // per thread: its copy of a last line
    std::vector<char> run_fits_;                        // per run: every line of it fit
    std::vector<std::vector<std::size_t>> with_texts_;  // per run: its lines that keep texts
};

#endif
