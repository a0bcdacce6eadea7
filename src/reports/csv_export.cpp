// The export dialog: the file name asked, the timeline CSV file written in
// large blocks, the outcome reported.
#include "reports/csv_export.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/console_input.h"
#include "filter/passing_entries.h"
#include "reports/csv_row.h"

namespace {

constexpr char MSG_PROMPT[] = "Dateiname für Timesketch-Export eingeben (ohne .csv): ";
constexpr char MSG_CREATE_FAILED[] = "ERROR: Kann Datei '%s' nicht erstellen!\n";
constexpr char MSG_WRITE_FAILED[] = "ERROR: Fehler beim Schreiben der Datei '%s'!\n";
constexpr char MSG_EXPORTED[] =
    "%d Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach '%s' exportiert.\n";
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

// Reads the name token (the rest of its line dropped) and appends the
// suffix, also to a name that already ends in it.
void read_file_name(char (&name)[FILE_NAME_SIZE]) {
    read_token(name, NAME_TOKEN_SIZE);
    clear_input_buffer();
    std::memcpy(name + std::strlen(name), FILE_SUFFIX, sizeof FILE_SUFFIX);
}

}  // namespace

void export_filtered_entries() {
    std::fputs(MSG_PROMPT, stdout);
    char name[FILE_NAME_SIZE];
    read_file_name(name);

    timeline_export file;
    // A missing directory or no permission: nothing is written.
    if (!file.open(name, stdout)) return;
    file.add_passing_entries();
    file.finish(stdout);
}

timeline_export::~timeline_export() {
    if (file_ != nullptr) std::fclose(file_);
}

bool timeline_export::open(const char* name, std::FILE* errors) {
    name_ = name;
    file_ = std::fopen(name, "w");
    if (file_ == nullptr) {
        std::fprintf(errors, MSG_CREATE_FAILED, name);
        return false;
    }
    block_.resize(WRITE_BLOCK_SIZE);
    std::memcpy(block_.data(), CSV_HEADER, sizeof CSV_HEADER - 1);
    used_ = sizeof CSV_HEADER - 1;
    return true;
}

// Writes what the block holds and empties it; false when the stream reports
// a failure.
bool timeline_export::write_block() {
    failed_ = failed_ || !write_bytes(file_, block_.data(), used_);
    used_ = 0;
    return !failed_;
}

// Rows are put together in the block, which is written whenever it could
// not take one more.
void timeline_export::add_passing_entries() {
    if (failed_) return;
    csv_row_writer writer;
    for_each_passing_entry(FETCH_DISTANCE, prefetch_row_fields, [&](const log_entry& entry) {
        if (block_.size() - used_ < CSV_ROW_CAPACITY && !write_block()) return false;
        used_ = static_cast<std::size_t>(writer.put_row(block_.data() + used_, entry) -
                                         block_.data());
        ++rows_;
        return true;
    });
}

bool timeline_export::finish(std::FILE* errors) {
    bool written = write_block();
    // A full disk may show only when the last block is written at the close.
    bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (written && closed) {
        std::printf(MSG_EXPORTED, rows_, name_);
        return true;
    }
    std::fprintf(errors, MSG_WRITE_FAILED, name_);
    return false;
}
