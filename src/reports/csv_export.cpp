// The timeline CSV or JSON Lines file written in large blocks into the export's target,
// the outcome reported.
#include "reports/csv_export.h"

#include <cinttypes>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "console/messages.h"
#include "filter/passing_entries.h"
#include "ingest/log_entry.h"
#include "ingest/record_parts.h"
#include "reports/civil_time.h"
#include "reports/csv_row.h"
#include "reports/export_file.h"
#include "reports/jsonl_row.h"

namespace {

constexpr char MSG_EXPORTED[] =
    "%" PRId64
    " Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach '%s' exportiert.\n";
constexpr char MSG_EXPORTED_JSONL[] =
    "%" PRId64
    " Logeinträge erfolgreich als Timesketch-kompatible JSON-Lines-Datei nach '%s' exportiert.\n";
constexpr char MSG_WITHOUT_VALID_TIME[] =
    "WARNUNG: %" PRId64 " exportierte Einträge haben keine gültige Zeitangabe.\n";
constexpr char CSV_HEADER[] =
    "datetime,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,user_agent,"
    "source_file,parsing_timestamp,message\n";
// Exports run to gigabytes; large blocks save most system calls.
constexpr std::size_t WRITE_BLOCK_SIZE = std::size_t{1} << 20;
static_assert(WRITE_BLOCK_SIZE > CSV_ROW_CAPACITY + sizeof CSV_HEADER);

// A row reads parts of its record that lie on cache lines far apart, so
// those of a passing record a little ahead are fetched meanwhile.
constexpr int32_t FETCH_DISTANCE = 8;

[[gnu::always_inline]] inline void prefetch_row_fields(const log_entry& entry) {
    fetch_part(entry, ADDRESS_PART);
    fetch_part(entry, URL_PART);
    fetch_part(entry, NUMBERS_PART);
    fetch_part(entry, USER_AGENT_PART);
    fetch_part(entry, SOURCE_FILE_PART);
    fetch_part(entry, PARSING_TIMESTAMP_PART);
}

// The object of every field reads the texts no view shows as well.
[[gnu::always_inline]] inline void prefetch_object_fields(const log_entry& entry) {
    prefetch_row_fields(entry);
    fetch_part(entry, EXTRA_TEXTS_PART);
}

// Writes `size` bytes; false when the stream reports a failure.
bool write_bytes(std::FILE* file, const char* bytes, std::size_t size) {
    return std::fwrite(bytes, 1, size, file) == size;
}

}  // namespace

bool timeline_export::open(const char* name) {
    if (!file_.open(name)) return false;
    start_block();
    return true;
}

void timeline_export::open_standard_output() {
    file_.open_standard_output();
    start_block();
}

void timeline_export::start_block() {
    block_.resize(WRITE_BLOCK_SIZE);
    used_ = 0;
    if (format_ != export_format::csv) return;
    std::memcpy(block_.data(), CSV_HEADER, sizeof CSV_HEADER - 1);
    used_ = sizeof CSV_HEADER - 1;
}

// Writes what the block holds and empties it; false when the stream reports
// a failure.
bool timeline_export::write_block() {
    failed_ = failed_ || !write_bytes(file_.stream(), block_.data(), used_);
    used_ = 0;
    return !failed_;
}

// Rows are put together in the block, which is written whenever it could
// not take one more; a row longer than the block makes it larger.
template <class Writer, std::size_t (*room_of)(const log_entry&), void (*fetch)(const log_entry&)>
void timeline_export::add_rows() {
    Writer writer;
    const auto add_row = [&](const log_entry& entry) {
        const std::size_t room = room_of(entry);
        if (block_.size() - used_ < room) {
            if (!write_block()) return false;
            if (block_.size() < room) block_.resize(room);
        }
        used_ =
            static_cast<std::size_t>(writer.put_row(block_.data() + used_, entry) - block_.data());
        ++rows_;
        if (!has_timeline_time(entry)) ++without_valid_time_;
        return true;
    };
    for_each_passing_entry(FETCH_DISTANCE, fetch, add_row);
}

void timeline_export::add_passing_entries() {
    if (failed_) return;
    if (format_ == export_format::csv) {
        add_rows<csv_row_writer, csv_row_room, prefetch_row_fields>();
    } else {
        add_rows<jsonl_row_writer, jsonl_row_room, prefetch_object_fields>();
    }
}

bool timeline_export::finish() {
    const bool written = write_block();
    if (!file_.finish(!written)) return false;
    // Standard output holds the rows alone: the warning goes with the errors.
    if (file_.is_standard_output()) {
        if (without_valid_time_ > 0) report_error(MSG_WITHOUT_VALID_TIME, without_valid_time_);
        return true;
    }
    if (format_ == export_format::csv) {
        std::printf(MSG_EXPORTED, rows_, file_.shown_name());
    } else {
        std::printf(MSG_EXPORTED_JSONL, rows_, file_.shown_name());
    }
    // The timeline's reader drops such rows: name them.
    if (without_valid_time_ > 0) std::printf(MSG_WITHOUT_VALID_TIME, without_valid_time_);
    return true;
}
