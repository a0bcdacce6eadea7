// The export dialog: the file name asked, the timeline CSV file written in
// large blocks into a new file that replaces the name once it is whole, the
// outcome reported.
#include "reports/csv_export.h"

#include <sys/stat.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/console_input.h"
#include "filter/passing_entries.h"
#include "ingest/loaded_files.h"
#include "ingest/log_entry.h"
#include "reports/csv_row.h"
#include "reports/replacing_file.h"

namespace {

constexpr char MSG_PROMPT[] = "Dateiname für Timesketch-Export eingeben (ohne .csv): ";
constexpr char MSG_CREATE_FAILED[] = "ERROR: Kann Datei '%s' nicht erstellen!\n";
constexpr char MSG_WRITE_FAILED[] = "ERROR: Fehler beim Schreiben der Datei '%s'!\n";
constexpr char MSG_LOADED_LOG[] =
    "ERROR: Die Datei '%s' ist eine geladene Log-Datei und wird nicht überschrieben!\n";
constexpr char MSG_EXPORTED[] =
    "%d Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach '%s' exportiert.\n";
constexpr char MSG_WITHOUT_VALID_TIME[] =
    "WARNUNG: %d exportierte Einträge haben keine gültige Zeitangabe.\n";
constexpr char CSV_HEADER[] =
    "datetime,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,user_agent,"
    "source_file,parsing_timestamp,message\n";
constexpr char FILE_SUFFIX[] = ".csv";

constexpr std::size_t NAME_TOKEN_SIZE = 91;  // a token of at most 90 bytes
constexpr std::size_t FILE_NAME_SIZE = NAME_TOKEN_SIZE + sizeof FILE_SUFFIX - 1;
// Exports run to gigabytes; large blocks save most system calls.
constexpr std::size_t WRITE_BLOCK_SIZE = std::size_t{1} << 20;
static_assert(WRITE_BLOCK_SIZE > CSV_ROW_CAPACITY + sizeof CSV_HEADER);

// A row reads nine separate cache lines of its record, so those of a passing
// record a little ahead are fetched meanwhile.
constexpr int32_t FETCH_DISTANCE = 8;

[[gnu::always_inline]] inline void prefetch_row_fields(const log_entry& entry) {
    fetch_part(entry, ADDRESS_PART);
    fetch_part(entry, URL_PART);
    fetch_part(entry, NUMBERS_PART);
    fetch_part(entry, USER_AGENT_PART);
    fetch_part(entry, SOURCE_FILE_PART);
    fetch_part(entry, PARSING_TIMESTAMP_PART);
}

// Writes `size` bytes; false when the stream reports a failure.
bool write_bytes(std::FILE* file, const char* bytes, std::size_t size) {
    return std::fwrite(bytes, 1, size, file) == size;
}

// The rows written, and among them those whose time names no real
// instant (the timeline's reader drops them).
struct export_counts {
    int32_t rows = 0;
    int32_t without_valid_time = 0;
};

// Writes the header and the passing records, counting them in `counts`.
// Rows are put together in a large block that is written whenever it could
// not take one more; a row longer than the block makes it larger. Stops at
// the first failed write and returns false. Throws std::bad_alloc when no
// memory is left for the block.
bool write_csv(std::FILE* file, export_counts& counts) {
    std::vector<char> block(WRITE_BLOCK_SIZE);
    std::memcpy(block.data(), CSV_HEADER, sizeof CSV_HEADER - 1);
    std::size_t used = sizeof CSV_HEADER - 1;
    csv_row_writer writer;
    bool written = true;
    for_each_passing_entry(FETCH_DISTANCE, prefetch_row_fields, [&](const log_entry& entry) {
        const std::size_t room = csv_row_room(entry);
        if (block.size() - used < room) {
            written = write_bytes(file, block.data(), used);
            if (!written) return false;
            used = 0;
            if (block.size() < room) block.resize(room);
        }
        used = static_cast<std::size_t>(writer.put_row(block.data() + used, entry) - block.data());
        ++counts.rows;
        if (has_invalid_time(entry)) ++counts.without_valid_time;
        return true;
    });
    return written && write_bytes(file, block.data(), used);
}

// Reads the name token (the rest of its line dropped) and appends the
// suffix, also to a name that already ends in it.
void read_file_name(char (&name)[FILE_NAME_SIZE]) {
    read_token(name, NAME_TOKEN_SIZE);
    clear_input_buffer();
    std::memcpy(name + std::strlen(name), FILE_SUFFIX, sizeof FILE_SUFFIX);
}

// What stands at the name (links followed) and keeps the export from
// starting: a file loaded in this run, or a directory. Writes the refusal.
bool refused_target(const char* name) {
    struct stat status;
    // Nothing there, or nothing that can be asked: the export may try.
    if (stat(name, &status) != 0) return false;
    if (is_loaded_file(status.st_dev, status.st_ino)) {
        std::printf(MSG_LOADED_LOG, name);
        return true;
    }
    if (S_ISDIR(status.st_mode)) {
        std::printf(MSG_CREATE_FAILED, name);
        return true;
    }
    return false;
}

}  // namespace

void export_filtered_entries() {
    std::fputs(MSG_PROMPT, stdout);
    char name[FILE_NAME_SIZE];
    read_file_name(name);
    if (refused_target(name)) return;

    replacing_file file;
    // A missing directory or no permission: nothing is written.
    if (!file.create(name)) {
        std::printf(MSG_CREATE_FAILED, name);
        return;
    }
    export_counts counts;
    // A failed write drops the new file; the name keeps what it held.
    if (!write_csv(file.stream(), counts)) {
        std::printf(MSG_WRITE_FAILED, name);
        return;
    }
    switch (file.finish()) {
        case replacing_file::outcome::replaced:
            std::printf(MSG_EXPORTED, counts.rows, name);
            // The timeline's reader drops such rows: name them.
            if (counts.without_valid_time > 0) {
                std::printf(MSG_WITHOUT_VALID_TIME, counts.without_valid_time);
            }
            break;
        case replacing_file::outcome::write_failed:
            std::printf(MSG_WRITE_FAILED, name);
            break;
        case replacing_file::outcome::name_failed:
            std::printf(MSG_CREATE_FAILED, name);
            break;
    }
}
