// One file's walk over its lines: each read on this thread, or parsed on
// every thread the passes may use, then settled in file order into the store.
#include "ingest/file_lines.h"

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cinttypes>
#include <cstddef>
#include <cstring>
#include <optional>
#include <system_error>

#include "console/messages.h"
#include "console/terminal_text.h"
#include "ingest/chunk_reader.h"
#include "ingest/file_chunks.h"
#include "ingest/line_reader.h"
#include "ingest/loader_state.h"
#include "ingest/log_parser.h"
#include "ingest/log_store.h"
#include "ingest/parallel_parse.h"
#include "store/worker_pool.h"
#include "store/worker_threads.h"

void tell_store_moving() {
    if (loader_observer.store_moving != nullptr) loader_observer.store_moving();
}

namespace {

constexpr char MSG_CUT_LAST_LINE[] =
    "WARNUNG: Unvollständige letzte Zeile übersprungen (Fundstelle: %s, Zeile %" PRId64 ")\n";
constexpr char MSG_FAULT_PLACE[] = "Fundstelle: %s, Zeile %" PRId64 "\n";

// The length of a line before any was read, for the size of the first chunk.
constexpr std::size_t FIRST_LINE_BYTES_GUESS = 256;
// A regular file smaller than this, unless it may be gzip, is read on one
// thread: starting the threads would cost more than they save.
constexpr off_t PARALLEL_FROM_BYTES = off_t{1} << 20;

// Room for the next record: a full store goes to the streaming handler, if
// one is set, and otherwise grows.
void make_room_for_record() {
    if (total_entries == max_entries) {
        tell_store_moving();
        if (loader_streaming.take_window) loader_streaming.take_window();
    }
    mem_expand_dynamically();
}

// Ends the program at a line that does not fit the format, saying where it stands.
[[noreturn]] void end_at_fault(line_fault fault, const char* path, int64_t line_number) {
    report_error("%s\n", line_fault_message(fault));
    report_error(MSG_FAULT_PLACE, shown_text(path).c_str(), line_number);
    cleanup_and_exit();
}

// Whether the line the reader handed out lacks its line end: only the last
// line of a stream can, one cut off while it was being written.
bool is_cut_last_line(const char* line, std::size_t length) {
    return length == 0 || line[length - 1] != '\n';
}

// What becomes of a line that does not fit.
enum class misfit { skip_file, next_line, ends_program };

// Decides on a line that does not fit, writing what it says: the first of
// a directory's file names the file no access log (nothing of it is kept);
// a cut last line is skipped with its warning; with --skip-bad-lines any
// other is counted and skipped. With that option a directory's file is
// kept when any of its lines fit, so a damaged first line loses no more
// than itself; one where none fit is still no access log (see read_file in log_loader).
misfit judge_misfit(const char* path, bool cut_last, foreign_file foreign, file_counts& counts) {
    const bool first_line = counts.records == 0 && counts.skipped == 0;
    if (first_line && foreign == foreign_file::is_skipped &&
        (cut_last || !loader_options.skip_bad_lines))
        return misfit::skip_file;
    if (cut_last) {
        report_error(MSG_CUT_LAST_LINE, shown_text(path).c_str(), counts.line_number);
        return misfit::next_line;
    }
    if (!loader_options.skip_bad_lines) return misfit::ends_program;
    if (counts.skipped == 0) counts.first_skipped = counts.line_number;
    ++counts.skipped;
    return misfit::next_line;
}

// What became of a line after its parse.
enum class line_outcome { record, passed_over, file_skipped, ends_program };

// Settles a parsed line: one that fits becomes the store's next record,
// `entry`, numbered and seen by the observer; one that does not is judged.
line_outcome settle_line(line_fault fault, const char* line, std::size_t length, const char* path,
                         foreign_file foreign, file_counts& counts, log_entry& entry) {
    if (fault != line_fault::none) {
        switch (judge_misfit(path, is_cut_last_line(line, length), foreign, counts)) {
            case misfit::skip_file:
                return line_outcome::file_skipped;
            case misfit::next_line:
                return line_outcome::passed_over;
            case misfit::ends_program:
                return line_outcome::ends_program;
        }
    }
    entry.line_number.set(counts.line_number);
    if (loader_observer.record_added != nullptr) loader_observer.record_added(entry);
    ++total_entries;
    ++counts.records;
    return line_outcome::record;
}

// Whether the walk of the file goes on after a line's `outcome`: a record
// moves the progress line on to `bytes_read`, a skipped file ends the walk,
// and a fatal line ends the program, after `before_end`.
template <class BeforeEnd>
bool goes_on(line_outcome outcome, line_fault fault, file_pass& pass, std::size_t bytes_read,
             BeforeEnd before_end) {
    switch (outcome) {
        case line_outcome::record:
            pass.progress.update(bytes_read, pass.counts.records);
            return true;
        case line_outcome::passed_over:
            return true;
        case line_outcome::file_skipped:
            return false;
        case line_outcome::ends_program:
            break;
    }
    before_end();
    end_at_fault(fault, pass.path, pass.counts.line_number);
}

// Settles a round of `count` parsed records, each of which fit and is
// numbered already, the last on line `last_line`: the store's next records,
// seen by the observer in order, counted as settle_line counts them.
void settle_fitting_round(file_pass& pass, log_entry* records, std::size_t count, int64_t last_line,
                          std::size_t bytes_read) {
    file_counts& counts = pass.counts;
    if (loader_observer.record_added != nullptr) {
        for (std::size_t k = 0; k < count; ++k) loader_observer.record_added(records[k]);
    }
    const auto added = static_cast<int64_t>(count);
    counts.blank_lines += last_line - counts.line_number - added;
    counts.line_number = last_line;
    counts.records += added;
    total_entries += static_cast<int32_t>(count);
    pass.progress.update_by(bytes_read, counts.records, count);
}

// Reads the file's lines one by one on this thread. Blank lines hold no
// record and take no room. False when the file was skipped as no access log.
bool read_lines(file_pass& pass) {
    file_counts& counts = pass.counts;
    line_reader reader(pass.file, loader_options.gzip);
    while (const char* line = reader.next_line()) {
        ++counts.line_number;
        const std::size_t length = reader.line_length();
        if (is_blank_line(line, length)) {
            ++counts.blank_lines;
            continue;
        }
        make_room_for_record();
        log_entry& entry = all_entries[total_entries];
        const line_fault fault = parse_log_line(line, length, pass.source, entry);
        const line_outcome outcome =
            settle_line(fault, line, length, pass.path, pass.foreign, counts, entry);
        if (!goes_on(outcome, fault, pass, reader.bytes_read(), [] {})) return false;
    }
    pass.failed = reader.failed();
    pass.reason = reader.failure_reason();
    return true;
}

// In a streaming load, asks for a chunk of about the lines a window has
// room for, at the average length of the lines read so far, a little less
// so that longer lines still fit: a round then parses the whole chunk, each
// thread the lines it read and found itself, which are still in its cache.
// A window filled more than half is taken first, so that the next one has
// room for a whole chunk. A store that grows keeps the full chunk length:
// the small rooms before its growths would make for many small rounds. A
// reader thread reads ahead in chunks of its own length.
void want_room_sized_chunk(file_chunks& reader, const file_counts& counts) {
    if (!loader_streaming.take_window) return;
    if (total_entries > max_entries / 2) {
        tell_store_moving();
        loader_streaming.take_window();
    }
    const std::size_t line_bytes =
        counts.line_number > 0
            ? reader.bytes_handed_out() / static_cast<std::size_t>(counts.line_number) + 1
            : FIRST_LINE_BYTES_GUESS;
    const auto room = static_cast<std::size_t>(max_entries - total_entries);
    reader.want_bytes(room * line_bytes / 16 * 15);
}

void want_room_sized_chunk(chunk_reader&, const file_counts&) {}

// The same pass with the lines parsed on every thread of `lines`: each
// round parses as many lines as the store has room for into their slots,
// then they are settled here in file order, a record moved down over the
// slots of lines that held none. So the store grows, a window is taken, and
// every count and message falls, exactly where read_lines has it. A round
// whose lines all fit, the common case, is settled at once.
template <class Chunks>
bool read_lines_in_parallel(file_pass& pass, Chunks& reader, chunk_lines& lines) {
    file_counts& counts = pass.counts;
    for (;;) {
        want_room_sized_chunk(reader, counts);
        const line_chunk* chunk = reader.next_chunk(lines);
        if (chunk == nullptr) break;
        const std::size_t count = lines.record_lines();
        const int64_t chunk_base = counts.line_number;
        for (std::size_t first = 0; first < count;) {
            make_room_for_record();
            log_entry* const slots = all_entries + total_entries;
            const std::size_t round =
                std::min(count - first, static_cast<std::size_t>(max_entries - total_entries));
            lines.parse(first, round, slots, pass.source, chunk_base);
            if (lines.every_line_fits()) {
                lines.settle_fitting(slots);
                settle_fitting_round(pass, slots, round,
                                     chunk_base + lines.line_in_chunk(first + round - 1),
                                     chunk->bytes_read);
                first += round;
                continue;
            }
            for (std::size_t k = first; k < first + round; ++k) {
                counts.line_number += lines.blank_before(k) + 1;
                counts.blank_lines += lines.blank_before(k);
                log_entry& next = all_entries[total_entries];
                const line_fault fault = lines.settle(k, slots[k - first]);
                if (fault == line_fault::none && &next != &slots[k - first]) {
                    std::memcpy(static_cast<void*>(&next), &slots[k - first], sizeof next);
                }
                const line_outcome outcome = settle_line(fault, lines.text(k), lines.length(k),
                                                         pass.path, pass.foreign, counts, next);
                if (!goes_on(outcome, fault, pass, chunk->bytes_read,
                             [&reader] { reader.stop_before_exit(); })) {
                    return false;
                }
            }
            first += round;
        }
        counts.line_number += lines.blank_before(count);
        counts.blank_lines += lines.blank_before(count);
    }
    pass.failed = reader.failed();
    pass.reason = reader.failure_reason();
    return true;
}

// True under a limit of the address space (ulimit -v): the threads' stacks
// and buffers would take from the store, and it would run out at another
// record than on one thread.
bool address_space_limited() {
    rlimit limit;
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

bool is_small_file(std::FILE* file) {
    struct stat status;
    return fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode) &&
           status.st_size < PARALLEL_FROM_BYTES;
}

}  // namespace

// The pass on the threads the passes may use; on this one alone with a
// single thread, for a small file, under an address-space limit, or when
// the system cannot start another thread, before anything is read. A plain
// regular file is read by the parsing threads themselves; any other stream
// by a reader thread of its own, so that reading and parsing overlap.
bool read_lines_on_every_thread(file_pass& pass) {
    if (worker_threads() < 2 || (!loader_options.gzip && is_small_file(pass.file)) ||
        address_space_limited()) {
        return read_lines(pass);
    }
    worker_pool& pool = shared_worker_pool();
    if (pool.threads() < 2) return read_lines(pass);
    chunk_lines lines(pool);
    if (is_plain_regular_file(pass.file, loader_options.gzip)) {
        file_chunks reader(pool, pass.file);
        return read_lines_in_parallel(pass, reader, lines);
    }
    std::optional<chunk_reader> reader;
    try {
        reader.emplace(pass.file, loader_options.gzip);
    } catch (const std::system_error&) {
        return read_lines(pass);
    }
    return read_lines_in_parallel(pass, *reader, lines);
}
