// The choice of files (a file by path, or the access logs of a directory),
// the opening of each and its hand-over to the line walk (file_lines), and
// the loader's messages about its files, every path in them made safe for
// the terminal.
#include "ingest/log_loader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "console/messages.h"
#include "console/terminal_text.h"
#include "ingest/file_lines.h"
#include "ingest/file_names.h"
#include "ingest/input_files.h"
#include "ingest/load_progress.h"
#include "ingest/loaded_files.h"
#include "ingest/loader_state.h"
#include "ingest/log_store.h"
#include "store/worker_threads.h"

streaming_load loader_streaming;
load_options loader_options;
load_observer loader_observer;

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
constexpr char MSG_NOT_ACCESS_LOG[] = "INFO: Übersprungen, kein Access-Log: %s\n";
constexpr char MSG_NOT_REGULAR[] = "INFO: Übersprungen, keine reguläre Datei: %s\n";
constexpr char MSG_REASON[] = "  Grund: %s\n";
constexpr char MSG_READ_FAILED[] = "ERROR: Lesefehler in Datei '%s'!\n";
constexpr char MSG_OUT_OF_MEMORY[] = "ERROR: Nicht genügend Arbeitsspeicher!\n";
constexpr char MSG_TOTAL[] = "Erfolgreich %d Einträge insgesamt geladen.\n";
constexpr char MSG_MEMORY[] = "Aktueller Speicherverbrauch: %lu Bytes für %d Einträge\n";

// A source path longer than its field keeps its end, where the file name is.
constexpr std::size_t LONGEST_SOURCE = sizeof(log_entry::source_file) - 1;
constexpr char CUT_MARK[] = "...";
constexpr char STANDARD_INPUT_PATH[] = "-";

int32_t whole_files = 0;
int32_t passed_over = 0;

int32_t counted_up(int32_t count) {
    return count < std::numeric_limits<int32_t>::max() ? count + 1 : count;
}

bool reads_standard_input(const char* path) {
    return loader_streaming.dash_reads_standard_input &&
           std::strcmp(path, STANDARD_INPUT_PATH) == 0;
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
std::FILE* open_input(const char* path, foreign_file foreign, bool& irregular) {
    irregular = false;
    if (foreign == foreign_file::ends_program) return std::fopen(path, "r");
    return open_without_waiting(path, irregular);
}

// The text a record keeps as its source: the path, or when it is longer than
// the field, "..." and the path's end.
std::string source_text(const char* path) {
    const std::size_t length = std::strlen(path);
    if (length <= LONGEST_SOURCE) return path;
    const std::size_t kept = LONGEST_SOURCE - (sizeof CUT_MARK - 1);
    return std::string(CUT_MARK) + (path + length - kept);
}

[[noreturn]] void end_out_of_memory() {
    report_error(MSG_OUT_OF_MEMORY);
    cleanup_and_exit();
}

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// The lines after a file's count line. A batch run writes no count lines,
// so there the skip line, the one of them it writes, names its file first.
void report_file_end(const char* path, const file_counts& counts) {
    report_info(MSG_FILE_COUNT, counts.records);
    if (counts.blank_lines > 0) report_info(MSG_BLANK_LINES, counts.blank_lines);
    if (counts.skipped == 0) return;
    if (error_stream() != stdout) report_notice(MSG_LOADING, shown_text(path).c_str());
    report_notice(MSG_SKIPPED_LINES, counts.skipped, counts.first_skipped);
}

// Reads one file, or standard input for "-" when streaming asks so, into
// the store. A line that does not fit the format ends the program, unless
// judge_misfit passes over it or skips the whole file.
void read_file(const char* path, foreign_file foreign) {
    const bool standard_input = reads_standard_input(path);
    bool irregular = false;
    std::unique_ptr<std::FILE, file_closer> opened(
        standard_input ? nullptr : open_input(path, foreign, irregular));
    std::FILE* file = standard_input ? stdin : opened.get();
    if (irregular) {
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
        if (is_log_file(name) || (loader_options.gzip && is_gzip_log_file(name))) {
            joined.assign(path).append("/").append(name);
            // Looked at before it is opened: a FIFO or a device is never
            // waited for, nor a device opened.
            if (names_irregular_file(joined.c_str())) {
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
    if (!loader_options.gzip && contains_gz(path)) {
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
    loader_options = options;
    set_worker_threads(options.threads);
}

void set_streaming_load(streaming_load settings) {
    loader_streaming = std::move(settings);
}

void set_load_observer(load_observer watcher) {
    loader_observer = watcher;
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
        if (loader_streaming.take_window) loader_streaming.take_window();
    } catch (const std::bad_alloc&) {
        end_out_of_memory();
    }
}
