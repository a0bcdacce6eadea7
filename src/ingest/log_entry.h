#ifndef VELDRASK_INGEST_LOG_ENTRY_H
#define VELDRASK_INGEST_LOG_ENTRY_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// A point in time as the log line wrote it: the local clock of the server,
// without time zone. No field's range is checked.
struct log_time {
    int32_t day;
    int32_t month;
    int32_t year;
    int32_t hour;
    int32_t minute;
    int32_t second;
};

inline constexpr std::size_t LOG_ENTRY_SIZE = 1788;

// A 64-bit number of a record, held in bytes: a record keeps the 4-byte
// alignment that makes it 1788 bytes, and a load or store of it is still
// one move.
struct record_int64 {
    unsigned char bytes[8];
    int64_t get() const {
        int64_t value;
        std::memcpy(&value, bytes, sizeof value);
        return value;
    }
    void set(int64_t value) { std::memcpy(bytes, &value, sizeof value); }
};

// The texts of a line that no view shows but that are kept for the export
// of every field (record_texts.h reads them), in the order of their places.
enum extra_text_index : std::size_t {
    EXTRA_REMOTE_USER,
    EXTRA_PROTOCOL,
    EXTRA_REFERRER,
    EXTRA_FORWARDED_FOR,
    EXTRA_LOCAL_TIME,
    EXTRA_TEXT_COUNT
};

// Where one of the extra texts lies among a record's extra_texts bytes.
struct extra_text_place {
    uint8_t offset;
    uint8_t length;
};

// Room in a record for the bytes of the extra texts.
inline constexpr std::size_t EXTRA_TEXTS_SIZE = 78;

// One parsed access-log line. Text fields are zero-terminated and each width
// includes the terminator; the fields taken from the line hold its bytes as
// they stood, cut to the field. The bytes after a terminator are no part of
// the text and may be anything: the parser copies the address, the method,
// the target and the user agent a whole block at a time and leaves there the
// bytes of the line that followed. Read a field only up to its terminator,
// or mask what lies past it.
struct log_entry {
    char ip_address[50];
    char method[10];  // letters as written, or "ATYPICAL"
    char url_path[1024];
    int32_t status_code;
    int32_t bytes_sent;  // held at the largest 32-bit value; body_bytes is the true one
    log_time time;
    int32_t utc_offset_minutes;  // offset written after the seconds, e.g. +120 for +0200
    uint32_t marks;              // ENTRY_* bits below, set by the parser
    uint32_t long_url_path;    // with ENTRY_LONG_URL_PATH: the whole text's number beside the store
    uint32_t long_user_agent;  // with ENTRY_LONG_USER_AGENT: the same for the user agent
    uint32_t address_number;   // given by whoever watches the load (log_loader.h), if anyone
    record_int64 body_bytes;   // the body bytes as logged, held at the largest 64-bit value
    record_int64 line_number;  // the line's physical line number in its file, from 1
    uint32_t long_extra_texts;  // with ENTRY_LONG_EXTRA_TEXTS: their number beside the store
    // Where each extra text lies in extra_texts, the time as logged only
    // with ENTRY_LOCAL_TIME_KEPT. The protocol and the referrer lie there as
    // one copy of the line from the protocol to the referrer's end, so the
    // bytes between and after the texts mean nothing. With
    // ENTRY_LONG_EXTRA_TEXTS the texts are kept beside the store instead.
    extra_text_place extra_places[EXTRA_TEXT_COUNT];
    char extra_texts[EXTRA_TEXTS_SIZE];
    char user_agent[256];
    char source_file[256];
    char parsing_timestamp[32];  // "%Y-%m-%d %H:%M:%S" local time of loading, or "UNKNOWN"
};

static_assert(sizeof(log_entry) == LOG_ENTRY_SIZE, "log_entry must stay 1788 bytes");

// Bits of log_entry::marks.
inline constexpr uint32_t ENTRY_LONG_URL_PATH = 1u << 0;    // the URL path outgrew its field
inline constexpr uint32_t ENTRY_LONG_USER_AGENT = 1u << 1;  // the user agent outgrew its field
inline constexpr uint32_t ENTRY_INVALID_TIME = 1u << 2;     // the time names no real instant
// The extra texts did not fit extra_texts and are kept beside the store.
inline constexpr uint32_t ENTRY_LONG_EXTRA_TEXTS = 1u << 3;
// The time as logged is kept among the extra texts: it cannot be written
// again from the time and the offset byte for byte.
inline constexpr uint32_t ENTRY_LOCAL_TIME_KEPT = 1u << 4;
// The body bytes as logged exceed the largest 64-bit value, at which
// body_bytes holds them.
inline constexpr uint32_t ENTRY_BODY_BYTES_CLAMPED = 1u << 5;

// True when the parser found the record's time to name no real instant: an
// unknown month, a day, hour, minute, second, year or offset out of range,
// or a part without digits.
inline bool has_invalid_time(const log_entry& entry) {
    return (entry.marks & ENTRY_INVALID_TIME) != 0;
}

#endif
