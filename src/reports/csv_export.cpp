#include "reports/csv_export.h"

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "filter/filter_eval.h"
#include "ingest/log_store.h"
#include "main/console_input.h"
#include "reports/civil_time.h"

namespace {

constexpr char MSG_PROMPT[] = "Dateiname für Timesketch-Export eingeben (ohne .csv): ";
constexpr char MSG_CREATE_FAILED[] = "ERROR: Kann Datei '%s' nicht erstellen!\n";
constexpr char MSG_WRITE_FAILED[] = "ERROR: Fehler beim Schreiben der Datei '%s'!\n";
constexpr char MSG_EXPORTED[] =
    "%d Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach '%s' exportiert.\n";
constexpr char CSV_HEADER[] =
    "datetime,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,user_agent,"
    "source_file,parsing_timestamp,message\n";
// A row, as printf would write it with "\"%s\",\"HTTP Access Log\",\"%s\","
// "\"%s\",\"%s\",%d,%d,\"%s\",\"%s\",\"%s\",\"%s %s %s %d\"\n": datetime, ip, method,
// url, status, bytes, user agent, source, parsing time, and the message
// "<ip> <method> <url> <status>". It is put together value by value between
// these fixed parts and written at once.
constexpr char ROW_AFTER_TIME[] = "\",\"HTTP Access Log\",\"";
constexpr char ROW_BETWEEN_TEXTS[] = "\",\"";
constexpr char ROW_BEFORE_NUMBERS[] = "\",";
constexpr char ROW_BEFORE_TEXT[] = ",\"";
constexpr char ROW_END[] = "\"\n";

constexpr char ISO8601_FORMAT[] = "%04d-%02d-%02dT%02d:%02d:%02d+00:00";
constexpr char FILE_SUFFIX[] = ".csv";

constexpr std::size_t NAME_TOKEN_SIZE = 91;  // a token of at most 90 bytes
constexpr std::size_t TIME_TEXT_SIZE = 32;
constexpr std::size_t ORDINARY_TIME_SIZE = 26;  // "YYYY-MM-DDTHH:MM:SS+00:00" and terminator
constexpr std::size_t FILE_NAME_SIZE = NAME_TOKEN_SIZE + sizeof FILE_SUFFIX - 1;
// Exports run to gigabytes; a large stream buffer saves most system calls.
constexpr std::size_t WRITE_BUFFER_SIZE = std::size_t{1} << 20;

// Writes `digits` decimal digits of `value` (0 <= value < 10^digits).
char* put_digits(char* out, int value, int digits) {
    for (int at = digits - 1; at >= 0; --at) {
        out[at] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

bool in_range(int32_t value, int32_t high) {
    return value >= 0 && value <= high;
}

// The time text of an ordinary time, written without the formatter; any
// other time returns false and goes through snprintf.
bool format_ordinary_time(char (&text)[ORDINARY_TIME_SIZE], const log_time& t) {
    if (!in_range(t.year, 9999) || !in_range(t.month, 99) || !in_range(t.day, 99) ||
        !in_range(t.hour, 99) || !in_range(t.minute, 99) || !in_range(t.second, 99)) {
        return false;
    }
    char* out = put_digits(text, t.year, 4);
    *out++ = '-';
    out = put_digits(out, t.month, 2);
    *out++ = '-';
    out = put_digits(out, t.day, 2);
    *out++ = 'T';
    out = put_digits(out, t.hour, 2);
    *out++ = ':';
    out = put_digits(out, t.minute, 2);
    *out++ = ':';
    out = put_digits(out, t.second, 2);
    std::memcpy(out, "+00:00", 7);
    return true;
}

// A text column as the CSV row writes it: the field itself, or, when it
// holds a double quote, a copy in `doubled` with every quote written twice.
template <std::size_t N>
const char* csv_text(const char (&field)[N], char (&doubled)[2 * N]) {
    if (std::strchr(field, '"') == nullptr) return field;
    char* out = doubled;
    for (std::size_t at = 0; at < N && field[at] != '\0'; ++at) {
        if (field[at] == '"') *out++ = '"';
        *out++ = field[at];
    }
    *out = '\0';
    return doubled;
}

// Room for the doubled copies of one row's text columns; filled only for a
// column that needs it.
struct doubled_texts {
    char ip_address[2 * sizeof(log_entry::ip_address)];
    char method[2 * sizeof(log_entry::method)];
    char url_path[2 * sizeof(log_entry::url_path)];
    char user_agent[2 * sizeof(log_entry::user_agent)];
    char source_file[2 * sizeof(log_entry::source_file)];
    char parsing_timestamp[2 * sizeof(log_entry::parsing_timestamp)];
};

// The longest row: every text column doubled, the message's three again,
// three numbers of at most 11 characters, and the fixed parts.
constexpr std::size_t ROW_CAPACITY =
    TIME_TEXT_SIZE + 2 * sizeof(doubled_texts) + 3 * 11 + 64;

template <std::size_t N>
char* put_fixed(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

char* put_text(char* out, const char* text) {
    std::size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return out + length;
}

// A signed decimal, as "%d" writes it.
char* put_number(char* out, int32_t value) {
    char digits[10];
    int count = 0;
    auto magnitude = static_cast<uint32_t>(value);
    if (value < 0) magnitude = 0u - magnitude;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *out++ = '-';
    while (count > 0) *out++ = digits[--count];
    return out;
}

// One write of the row; false when the stream reports a failure.
bool write_row(std::FILE* file, const log_entry& entry, doubled_texts& room) {
    char when[TIME_TEXT_SIZE];
    format_iso8601_time(when, sizeof when, to_utc(entry.time, entry.utc_offset_minutes));
    const char* ip = csv_text(entry.ip_address, room.ip_address);
    const char* method = csv_text(entry.method, room.method);
    const char* url = csv_text(entry.url_path, room.url_path);
    char row[ROW_CAPACITY];
    char* out = row;
    *out++ = '"';
    out = put_text(out, when);
    out = put_fixed(out, ROW_AFTER_TIME);
    out = put_text(out, ip);
    out = put_fixed(out, ROW_BETWEEN_TEXTS);
    out = put_text(out, method);
    out = put_fixed(out, ROW_BETWEEN_TEXTS);
    out = put_text(out, url);
    out = put_fixed(out, ROW_BEFORE_NUMBERS);
    out = put_number(out, entry.status_code);
    *out++ = ',';
    out = put_number(out, entry.bytes_sent);
    out = put_fixed(out, ROW_BEFORE_TEXT);
    out = put_text(out, csv_text(entry.user_agent, room.user_agent));
    out = put_fixed(out, ROW_BETWEEN_TEXTS);
    out = put_text(out, csv_text(entry.source_file, room.source_file));
    out = put_fixed(out, ROW_BETWEEN_TEXTS);
    out = put_text(out, csv_text(entry.parsing_timestamp, room.parsing_timestamp));
    out = put_fixed(out, ROW_BETWEEN_TEXTS);
    out = put_text(out, ip);
    *out++ = ' ';
    out = put_text(out, method);
    *out++ = ' ';
    out = put_text(out, url);
    *out++ = ' ';
    out = put_number(out, entry.status_code);
    out = put_fixed(out, ROW_END);
    auto length = static_cast<std::size_t>(out - row);
    return std::fwrite(row, 1, length, file) == length;
}

// Records are far apart in memory: a row reads seven separate cache lines of
// its record, so those of a record a little ahead are fetched meanwhile.
constexpr int32_t PREFETCH_AHEAD = 8;

void prefetch_row_fields(const log_entry& entry) {
    __builtin_prefetch(entry.ip_address);
    __builtin_prefetch(entry.url_path + 32);
    __builtin_prefetch(&entry.time);
    __builtin_prefetch(entry.user_agent);
    __builtin_prefetch(entry.user_agent + 64);
    __builtin_prefetch(entry.source_file);
    __builtin_prefetch(entry.parsing_timestamp);
}

// Writes the header and the passing records, counting the rows in `rows`.
// Stops at the first failed write and returns false.
bool write_csv(std::FILE* file, int32_t& rows) {
    if (std::fputs(CSV_HEADER, file) < 0) return false;
    doubled_texts room;
    for (int32_t i = 0; i < total_entries; ++i) {
        if (i + PREFETCH_AHEAD < total_entries)
            prefetch_row_fields(all_entries[i + PREFETCH_AHEAD]);
        if (passes_filter(i) != 1) continue;
        if (!write_row(file, all_entries[i], room)) return false;
        ++rows;
    }
    return std::ferror(file) == 0;
}

// Reads the name token (the rest of its line dropped) and appends the
// suffix, also to a name that already ends in it.
void read_file_name(char (&name)[FILE_NAME_SIZE]) {
    char token[NAME_TOKEN_SIZE];
    read_token(token, sizeof token);
    clear_input_buffer();
    std::size_t length = std::strlen(token);
    std::memcpy(name, token, length);
    std::memcpy(name + length, FILE_SUFFIX, sizeof FILE_SUFFIX);
}

}  // namespace

log_time to_utc(log_time local, int32_t utc_offset_minutes) {
    if (utc_offset_minutes == 0) return local;
    int64_t instant = seconds_from_civil(local) - int64_t{utc_offset_minutes} * 60;
    log_time utc;
    // A UTC year beyond 32 bits cannot be written: keep the clock time.
    if (!civil_from_seconds(instant, utc)) return local;
    return utc;
}

void format_iso8601_time(char* dest, int32_t size, log_time time) {
    if (size <= 0) return;
    char text[ORDINARY_TIME_SIZE];
    if (!format_ordinary_time(text, time)) {
        std::snprintf(dest, static_cast<std::size_t>(size), ISO8601_FORMAT, time.year, time.month,
                      time.day, time.hour, time.minute, time.second);
        return;
    }
    std::size_t length = sizeof text - 1;
    if (length > static_cast<std::size_t>(size) - 1) length = static_cast<std::size_t>(size) - 1;
    std::memcpy(dest, text, length);
    dest[length] = '\0';
}

void export_filtered_entries() {
    std::fputs(MSG_PROMPT, stdout);
    char name[FILE_NAME_SIZE];
    read_file_name(name);

    std::FILE* file = std::fopen(name, "w");
    // A missing directory or no permission: nothing is written.
    if (file == nullptr) {
        std::printf(MSG_CREATE_FAILED, name);
        return;
    }
    std::vector<char> buffer(WRITE_BUFFER_SIZE);  // must outlive the stream
    std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());
    int32_t rows = 0;
    bool written = write_csv(file, rows);
    // A full disk may show only when the last block is written at the close.
    bool closed = std::fclose(file) == 0;
    if (written && closed) {
        std::printf(MSG_EXPORTED, rows, name);
    } else {
        std::printf(MSG_WRITE_FAILED, name);
    }
}
