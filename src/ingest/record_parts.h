// The parts of a record that a reader takes, as offsets and lengths, and
// the asking for their cache lines ahead of reading them: a walk over many
// records reads a few fields of each, and the records lie far apart.
#ifndef VELDRASK_INGEST_RECORD_PARTS_H
#define VELDRASK_INGEST_RECORD_PARTS_H

#include <cstddef>

#include "ingest/log_entry.h"

inline constexpr std::size_t CACHE_LINE_BYTES = 64;

// `bytes` bytes of a record from `offset` on: what one reading of a record
// takes from it.
struct record_part {
    std::size_t offset;
    std::size_t bytes;
};

// The parts that are fetched ahead. A number or a short text is read whole.
// A text is read up to its terminator, so only the bytes that a usual value
// takes are fetched: the rest of the field lies in cache lines that most
// records never touch.
// An IPv4 address takes at most 16 bytes with its terminator, the IPv6
// addresses of a server's clients mostly fewer than 24; the 50 of the field
// would reach into a second cache line for most records.
inline constexpr record_part ADDRESS_PART{offsetof(log_entry, ip_address), 24};
inline constexpr record_part METHOD_PART{offsetof(log_entry, method), sizeof(log_entry::method)};
// Paths with their query are mostly well under 128 bytes; longer ones are
// probes and scans, and rare.
inline constexpr record_part URL_PART{offsetof(log_entry, url_path), 128};
inline constexpr record_part STATUS_PART{offsetof(log_entry, status_code),
                                         sizeof(log_entry::status_code)};
// The status code, the body bytes and what lies between them.
inline constexpr record_part STATUS_AND_BYTES_PART{
    offsetof(log_entry, status_code),
    offsetof(log_entry, line_number) - offsetof(log_entry, status_code)};
inline constexpr record_part TIME_PART{offsetof(log_entry, time), sizeof(log_entry::time)};
// The numbers that lie side by side, status code to UTC offset, the
// marks with the numbers of the texts kept beside the store, and the body
// bytes.
inline constexpr record_part NUMBERS_PART{
    offsetof(log_entry, status_code),
    offsetof(log_entry, line_number) - offsetof(log_entry, status_code)};
// The number of the record's address among the store's.
inline constexpr record_part ADDRESS_NUMBER_PART{offsetof(log_entry, address_number),
                                                 sizeof(log_entry::address_number)};
// Whether the record's texts are kept beside the store, and its other marks.
inline constexpr record_part MARKS_PART{offsetof(log_entry, marks), sizeof(log_entry::marks)};
// The user agents of browsers run to about 150 bytes, those of crawlers and
// scripts mostly less.
inline constexpr record_part USER_AGENT_PART{offsetof(log_entry, user_agent), 192};
// The name of a log file as given on the command line.
inline constexpr record_part SOURCE_FILE_PART{offsetof(log_entry, source_file), 64};
// "YYYY-MM-DD HH:MM:SS" with its terminator, or the shorter "UNKNOWN".
inline constexpr record_part PARSING_TIMESTAMP_PART{offsetof(log_entry, parsing_timestamp), 20};

// The line number and the texts that only the export of every field reads.
inline constexpr record_part EXTRA_TEXTS_PART{
    offsetof(log_entry, line_number),
    offsetof(log_entry, user_agent) - offsetof(log_entry, line_number)};

// Calls `at(offset)` for offsets whose cache lines together hold `part`:
// its first byte, one byte a cache line further each, and its last byte,
// since a record starts anywhere within a cache line.
template <class At>
[[gnu::always_inline]] constexpr void for_each_cache_line(record_part part, At at) {
    for (std::size_t offset = part.offset; offset < part.offset + part.bytes;
         offset += CACHE_LINE_BYTES) {
        at(offset);
    }
    at(part.offset + part.bytes - 1);
}

// How many offsets for_each_cache_line gives for `part`.
constexpr std::size_t cache_line_count(record_part part) {
    return (part.bytes + CACHE_LINE_BYTES - 1) / CACHE_LINE_BYTES + 1;
}

// Asks for the cache lines that hold `part` of `entry`; changes nothing.
// A compiler may drop the call of a function that does nothing but ask for
// cache lines, so this one is inlined all the way down, and so must be any
// such function of a view built on it.
[[gnu::always_inline]] inline void fetch_part(const log_entry& entry, record_part part) {
    const char* record = reinterpret_cast<const char*>(&entry);
    for_each_cache_line(
        part, [record](std::size_t offset)
                  __attribute__((always_inline)) { __builtin_prefetch(record + offset); });
}

#endif
