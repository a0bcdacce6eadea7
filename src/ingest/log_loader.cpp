// The choice of files (a file by path, or the access logs of a directory),
// the reading of each line by line into the store, and the loader's
// messages, every path in them made safe for the terminal.
#include "ingest/log_loader.h"

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "console/messages.h"
#include "console/terminal_text.h"
#include "ingest/chunk_reader.h"
#include "ingest/file_names.h"
#include "ingest/input_files.h"
#include "ingest/line_reader.h"
#include "ingest/load_progress.h"
#include "ingest/loaded_files.h"
#include "ingest/log_parser.h"
#include "ingest/log_store.h"
#include "ingest/parallel_parse.h"
#include "store/worker_threads.h"

namespace {

constexpr char MSG_DIRECTORY[] = "Verzeichnis erkannt: %s\n";
constexpr char MSG_SEARCHING[] = "Suche nach .log Dateien...";
constexpr char MSG_DIRECTORY_FAILED[] = "FEHLER: Kann Verzeichnis '%s' nicht öffnen!\n";
constexpr char MSG_GZ_SKIPPED[] =
    "INFO: .gz Datei '%s' übersprungen (nicht unterstützt in dieser Version)\n";
constexpr char MSG_GZ_TIP[] = "      Tipp: Dekomprimieren Sie mit 'gunzip %s'\n";
constexpr char MSG_NO_LOG_FILES[] = "Keine .log Dateien im Verzeichnis gefunden.";
constexpr char MSG_NO_LOG_FILES_TIP[] =
    "Tipp: Für .gz Dateien verwenden Sie 'gunzip *.gz' zum Dekomprimieren";
constexpr char MSG_FILES_PROCESSED[] = "Insgesamt %d .log Dateien verarbeitet.\n";
constexpr char MSG_SINGLE_FILE[] = "Einzelne Datei erkannt: %s\n";
constexpr char MSG_GZ_REFUSED[] = "FEHLER: .gz Dateien werden in dieser Version nicht unterstützt!";
constexpr char MSG_GZ_SOLUTION[] = "Lösung: Dekomprimieren Sie die Datei zuerst:";
constexpr char MSG_GZ_GUNZIP[] = "  gunzip %s\n";
constexpr char MSG_GZ_THEN[] = "  Dann: %s %.*s\n";
constexpr char MSG_OPEN_FAILED[] = "ERROR: Kann Datei '%s' nicht öffnen!\n";
constexpr char MSG_LOADING[] = "Lade Datei: %s\n";
constexpr char MSG_FILE_COUNT[] = "  -> %" PRId64 " Einträge aus dieser Datei geladen.\n";
constexpr char MSG_BLANK_LINES[] = "  -> %" PRId64 " leere Zeilen übersprungen.\n";
constexpr char MSG_SKIPPED_LINES[] = "  -> %" PRId64
                                     " Zeilen übersprungen, die nicht dem Format entsprechen "
                                     "(erste: Zeile %" PRId64 ")\n";
constexpr char MSG_CUT_LAST_LINE[] =
    "WARNUNG: Unvollständige letzte Zeile übersprungen (Fundstelle: %s, Zeile %" PRId64 ")\n";
constexpr char MSG_NOT_ACCESS_LOG[] = "INFO: Übersprungen, kein Access-Log: %s\n";
constexpr char MSG_NOT_REGULAR[] = "INFO: Übersprungen, keine reguläre Datei: %s\n";
constexpr char MSG_REASON[] = "  Grund: %s\n";
constexpr char MSG_READ_FAILED[] = "ERROR: Lesefehler in Datei '%s'!\n";
constexpr char MSG_FAULT_PLACE[] = "Fundstelle: %s, Zeile %" PRId64 "\n";
constexpr char MSG_OUT_OF_MEMORY[] = "ERROR: Nicht genügend Arbeitsspeicher!\n";
constexpr char MSG_TOTAL[] = "Erfolgreich %d Einträge insgesamt geladen.\n";
constexpr char MSG_MEMORY[] = "Aktueller Speicherverbrauch: %lu Bytes für %d Einträge\n";

// A source path longer than its field keeps its end, where the file name is.
constexpr std::size_t LONGEST_SOURCE = sizeof(log_entry::source_file) - 1;
constexpr char CUT_MARK[] = "...";
constexpr char STANDARD_INPUT_PATH[] = "-";
constexpr unsigned PARALLEL_FROM_THREADS = 3;
// A regular file smaller than this, unless it may be gzip, is read on one
// thread: starting the threads would cost more than they save.
constexpr off_t PARALLEL_FROM_BYTES = off_t{1} << 20;

// What becomes of a file whose first line that is not blank does not fit the
// format: a file named by its path ends the program, one of a directory is
// skipped.
enum class foreign_file { ends_program, is_skipped };

streaming_load streaming;
load_options loading;
load_observer observer;
int32_t whole_files = 0;
int32_t passed_over = 0;

int32_t counted_up(int32_t count) {
    return count < std::numeric_limits<int32_t>::max() ? count + 1 : count;
}

bool reads_standard_input(const char* path) {
    return streaming.dash_reads_standard_input && std::strcmp(path, STANDARD_INPUT_PATH) == 0;
}

// The records are read or moved next: the observer hears of it first.
void tell_store_moving() {
    if (observer.store_moving != nullptr) observer.store_moving();
}

// Room for the next record: a full store goes to the streaming handler, if
// one is set, and otherwise grows.
void make_room_for_record() {
    if (total_entries == max_entries) {
        tell_store_moving();
        if (streaming.take_window) streaming.take_window();
    }
    mem_expand_dynamically();
}

bool contains_gz(const char* text) {
    return std::strstr(text, ".gz") != nullptr;
}

bool is_dot_entry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

// A call that failed for want of memory counts as the load's own failed
// allocation.
void fail_if_out_of_memory() {
    if (errno == ENOMEM) throw std::bad_alloc();
}

// An input passed over: its note is written.
void count_passed_over() {
    passed_over = counted_up(passed_over);
}

// An input that could not be opened or read, its error written: the reason
// follows.
void count_unreadable(const char* reason) {
    report_reason(MSG_REASON, reason);
    count_passed_over();
}

void report_read_failure(const char* path, const std::string& reason) {
    report_error(MSG_READ_FAILED, shown_text(path).c_str());
    count_unreadable(reason.c_str());
}

void report_skipped_gz(const char* name) {
    report_notice(MSG_GZ_SKIPPED, shown_text(name).c_str());
    report_notice(MSG_GZ_TIP, shown_text(name).c_str());
    count_passed_over();
}

void report_not_regular(const char* path) {
    report_notice(MSG_NOT_REGULAR, shown_text(path).c_str());
    count_passed_over();
}

// The file at `path` opened for reading: a file named by its path as it
// is, whatever it is (a FIFO or /dev/stdin is read as a stream), one of a
// directory without waiting on it.
std::FILE* open_input(const char* path, foreign_file foreign, bool& special) {
    special = false;
    if (foreign == foreign_file::ends_program) return std::fopen(path, "r");
    return open_without_waiting(path, special);
}

// The text a record keeps as its source: the path, or when it is longer than
// the field, "..." and the path's end.
std::string source_text(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length <= LONGEST_SOURCE) return path;
    const std::size_t kept = LONGEST_SOURCE - (sizeof CUT_MARK - 1);
    return std::string(CUT_MARK) + (path + length - kept);
}

// Ends the program at a line that does not fit the format, saying where it stands.
[[noreturn]] void end_at_fault(line_fault fault, const char* path, int64_t line_number) {
    report_error("%s\n", line_fault_message(fault));
    report_error(MSG_FAULT_PLACE, shown_text(path).c_str(), line_number);
    cleanup_and_exit();
}

[[noreturn]] void end_out_of_memory() {
    report_error(MSG_OUT_OF_MEMORY);
    cleanup_and_exit();
}

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// What one file's lines came to: the records, the blank lines and the
// lines skipped for not fitting, counted by physical line as the reader
// hands them out. 64-bit, so no count wraps however long the file.
struct file_counts {
    int64_t line_number = 0;  // of the line last read
    int64_t records = 0;
    int64_t blank_lines = 0;
    int64_t skipped = 0;
    int64_t first_skipped = 0;  // the line number of the first skipped line
};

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
// than itself; one where none fit is still no access log (see read_file).
misfit judge_misfit(const char* path, bool cut_last, foreign_file foreign, file_counts& counts) {
    const bool first_line = counts.records == 0 && counts.skipped == 0;
    if (first_line && foreign == foreign_file::is_skipped && (cut_last || !loading.skip_bad_lines))
        return misfit::skip_file;
    if (cut_last) {
        report_error(MSG_CUT_LAST_LINE, shown_text(path).c_str(), counts.line_number);
        return misfit::next_line;
    }
    if (!loading.skip_bad_lines) return misfit::ends_program;
    if (counts.skipped == 0) counts.first_skipped = counts.line_number;
    ++counts.skipped;
    return misfit::next_line;
}

// The lines after a file's count line. A batch run writes no count lines,
// so there the skip line, the one of them it writes, names its file first.
void report_file_end(const char* path, const file_counts& counts) {
    report_info(MSG_FILE_COUNT, counts.records);
    if (counts.blank_lines > 0) report_info(MSG_BLANK_LINES, counts.blank_lines);
    if (counts.skipped == 0) return;
    if (error_stream() != stdout) report_notice(MSG_LOADING, shown_text(path).c_str());
    report_notice(MSG_SKIPPED_LINES, counts.skipped, counts.first_skipped);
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
    if (observer.record_added != nullptr) observer.record_added(entry);
    ++total_entries;
    ++counts.records;
    return line_outcome::record;
}

// One file's pass over its lines: what it reads and what it came to.
struct file_pass {
    std::FILE* file;
    const char* path;
    const char* source;
    foreign_file foreign;
    load_progress& progress;
    file_counts counts;
    bool failed = false;
    std::string reason;
};

// Reads the file's lines one by one on this thread. Blank lines hold no
// record and take no room. False when the file was skipped as no access log.
bool read_lines(file_pass& pass) {
    file_counts& counts = pass.counts;
    line_reader reader(pass.file, loading.gzip);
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
        switch (settle_line(fault, line, length, pass.path, pass.foreign, counts, entry)) {
            case line_outcome::record:
                pass.progress.update(reader.bytes_read(), counts.records);
                break;
            case line_outcome::passed_over:
                break;
            case line_outcome::file_skipped:
                return false;
            case line_outcome::ends_program:
                end_at_fault(fault, pass.path, counts.line_number);
        }
    }
    pass.failed = reader.failed();
    pass.reason = reader.failure_reason();
    return true;
}

// The same pass with the lines parsed on every thread the passes may use:
// each round parses as many lines as the store has room for into their
// slots, then they are settled here in file order, a record moved down
// over the slots of lines that held none. So the store grows, a window is
// taken, and every count and message falls, exactly where read_lines has it.
bool read_lines_in_parallel(file_pass& pass, chunk_reader& reader) {
    file_counts& counts = pass.counts;
    chunk_lines lines(worker_threads());
    while (const line_chunk* chunk = reader.next_chunk()) {
        lines.find_lines(*chunk);
        const std::size_t count = lines.record_lines();
        for (std::size_t first = 0; first < count;) {
            make_room_for_record();
            log_entry* const slots = all_entries + total_entries;
            const std::size_t round =
                std::min(count - first, static_cast<std::size_t>(max_entries - total_entries));
            lines.parse(first, round, slots, pass.source);
            for (std::size_t k = first; k < first + round; ++k) {
                counts.line_number += lines.blank_before(k) + 1;
                counts.blank_lines += lines.blank_before(k);
                log_entry& next = all_entries[total_entries];
                const line_fault fault = lines.settle(k, slots[k - first]);
                if (fault == line_fault::none && &next != &slots[k - first]) {
                    std::memcpy(static_cast<void*>(&next), &slots[k - first], sizeof next);
                }
                switch (settle_line(fault, lines.text(k), lines.length(k), pass.path, pass.foreign,
                                    counts, next)) {
                    case line_outcome::record:
                        pass.progress.update(chunk->bytes_read, counts.records);
                        break;
                    case line_outcome::passed_over:
                        break;
                    case line_outcome::file_skipped:
                        return false;
                    case line_outcome::ends_program:
                        reader.stop_before_exit();
                        end_at_fault(fault, pass.path, counts.line_number);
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

// The pass on the threads the passes may use; on this one alone with fewer
// than PARALLEL_FROM_THREADS (two threads, the reader beside them, lose to
// one on two cores), for a small file, under an address-space limit, or when the system cannot
// start another thread, before anything is read.
bool read_lines_on_every_thread(file_pass& pass) {
    if (worker_threads() >= PARALLEL_FROM_THREADS &&
        (loading.gzip || !is_small_file(pass.file)) && !address_space_limited()) {
        std::optional<chunk_reader> reader;
        try {
            reader.emplace(pass.file, loading.gzip);
        } catch (const std::system_error&) {
        }
        if (reader) return read_lines_in_parallel(pass, *reader);
    }
    return read_lines(pass);
}

// Reads one file, or standard input for "-" when streaming asks so, into
// the store. A line that does not fit the format ends the program, unless
// judge_misfit passes over it or skips the whole file.
void read_file(const char* path, foreign_file foreign) {
    const bool standard_input = reads_standard_input(path);
    bool special = false;
    std::unique_ptr<std::FILE, file_closer> opened(
        standard_input ? nullptr : open_input(path, foreign, special));
    std::FILE* file = standard_input ? stdin : opened.get();
    if (special) {
        report_not_regular(path);
        return;
    }
    if (file == nullptr) {
        fail_if_out_of_memory();
        const int error = errno;
        report_error(MSG_OPEN_FAILED, shown_text(path).c_str());
        count_unreadable(std::strerror(error));
        return;
    }
    remember_loaded_file(file);
    report_info(MSG_LOADING, shown_text(path).c_str());
    const std::string source = source_text(path);
    load_progress progress(file);
    file_pass pass{file, path, source.c_str(), foreign, progress, {}, false, {}};
    if (!read_lines_on_every_thread(pass)) {
        progress.finish();
        // Named, but no log was left out: an error log lives beside every
        // access log.
        report_notice(MSG_NOT_ACCESS_LOG, shown_text(path).c_str());
        return;
    }
    const file_counts& counts = pass.counts;
    tell_store_moving();
    progress.finish();
    const bool failed = pass.failed;
    const std::string& reason = pass.reason;
    opened.reset();
    if (counts.records == 0 && counts.skipped > 0 && foreign == foreign_file::is_skipped) {
        report_notice(MSG_NOT_ACCESS_LOG, shown_text(path).c_str());
        if (failed) report_read_failure(path, reason);
        return;
    }
    if (!failed) whole_files = counted_up(whole_files);
    report_file_end(path, counts);
    if (failed) report_read_failure(path, reason);
}

// Every matching entry of the directory, in listing order. Returns false
// when the directory cannot be opened.
bool load_directory(const char* path) {
    report_info(MSG_DIRECTORY, shown_text(path).c_str());
    report_info("%s\n", MSG_SEARCHING);
    DIR* directory = opendir(path);
    if (directory == nullptr) {
        fail_if_out_of_memory();
        const int error = errno;
        report_error(MSG_DIRECTORY_FAILED, shown_text(path).c_str());
        count_unreadable(std::strerror(error));
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> listing(directory, closedir);
    int32_t files_handed_on = 0;
    std::string joined;
    while (const dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        if (is_dot_entry(name)) continue;
        if (is_log_file(name) || (loading.gzip && is_gzip_log_file(name))) {
            joined.assign(path).append("/").append(name);
            // Looked at before it is opened: a FIFO or a device is never
            // waited for, nor a device opened.
            if (names_special_file(joined.c_str())) {
                report_not_regular(joined.c_str());
                continue;
            }
            read_file(joined.c_str(), foreign_file::is_skipped);
            files_handed_on = counted_up(files_handed_on);
        } else if (contains_gz(name)) {
            report_skipped_gz(name);
        }
    }
    listing.reset();
    if (files_handed_on == 0) {
        report_info("%s\n%s\n", MSG_NO_LOG_FILES, MSG_NO_LOG_FILES_TIP);
    } else {
        report_info(MSG_FILES_PROCESSED, files_handed_on);
    }
    return true;
}

// One named file whatever its name, unless it is compressed and --gz is not
// given. Returns false when the file was refused.
bool load_single_file(const char* path) {
    report_info(MSG_SINGLE_FILE, shown_text(path).c_str());
    if (!loading.gzip && contains_gz(path)) {
        report_error("%s\n%s\n", MSG_GZ_REFUSED, MSG_GZ_SOLUTION);
        report_error(MSG_GZ_GUNZIP, shown_text(path).c_str());
        // The path less its last three bytes, which a ".gz" in it leaves.
        const std::string rest = shown_text({path, std::strlen(path) - 3});
        report_error(MSG_GZ_THEN, "PROGRAMM", static_cast<int>(rest.size()), rest.c_str());
        return false;
    }
    load_regular_file(path);
    return true;
}

// Either branch and the summary.
void load_path(const char* path) {
    total_entries = 0;
    whole_files = 0;
    passed_over = 0;
    bool directory = !reads_standard_input(path) && is_directory(path);
    bool loaded = directory ? load_directory(path) : load_single_file(path);
    if (!loaded) return;
    report_info(MSG_TOTAL, total_entries);
    report_info(MSG_MEMORY, static_cast<unsigned long>(store_bytes(max_entries)), max_entries);
}

}  // namespace

int is_directory(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode) ? 1 : 0;
}

void load_regular_file(const char* path) {
    read_file(path, foreign_file::ends_program);
}

void set_load_options(load_options options) {
    loading = options;
    set_worker_threads(options.threads);
}

void set_streaming_load(streaming_load settings) {
    streaming = std::move(settings);
}

void set_load_observer(load_observer watcher) {
    observer = watcher;
}

int32_t files_read_whole() {
    return whole_files;
}

int32_t inputs_passed_over() {
    return passed_over;
}

void load_log_file(const char* path) {
    try {
        load_path(path);
        end_store_fill();
        if (streaming.take_window) streaming.take_window();
    } catch (const std::bad_alloc&) {
        end_out_of_memory();
    }
}
