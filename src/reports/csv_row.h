// The writer of one timeline CSV row and the room a row can take.
#ifndef VELDRASK_REPORTS_CSV_ROW_H
#define VELDRASK_REPORTS_CSV_ROW_H

#include <cstddef>
#include <cstdint>

#include "ingest/byte_block.h"
#include "ingest/log_entry.h"
#include "reports/decimal_text.h"
#include "reports/utc_datetime.h"

// Room for the longest row of a record whose texts fit their fields: every
// text column with each byte a doubled quote, the message's three columns
// again, the time, three numbers, the fixed parts, and one block of slack,
// since texts are copied a whole block at a time.
inline constexpr std::size_t CSV_MESSAGE_TEXT_BYTES =
    sizeof(log_entry::ip_address) + sizeof(log_entry::method) + sizeof(log_entry::url_path);
inline constexpr std::size_t CSV_TEXT_BYTES =
    CSV_MESSAGE_TEXT_BYTES + sizeof(log_entry::user_agent) + sizeof(log_entry::source_file) +
    sizeof(log_entry::parsing_timestamp);
inline constexpr std::size_t CSV_ROW_CAPACITY =
    UTC_DATETIME_TEXT_SIZE + 2 * (CSV_TEXT_BYTES + CSV_MESSAGE_TEXT_BYTES) + 2 * INT32_TEXT_MAX +
    INT64_TEXT_MAX + 64 + BLOCK_BYTES;

// The room the row of `entry` can take: CSV_ROW_CAPACITY, and more for a
// URL path or user agent kept whole beside the store.
std::size_t csv_row_room(const log_entry& entry);

// Puts the rows of the timeline CSV together, one record at a time.
class csv_row_writer {
   public:
    // Writes the row of `entry` at `out`, which has csv_row_room(entry)
    // bytes of room, and returns its end. The URL path and the user agent
    // are written whole. The row is the text of
    // "\"%s\",\"HTTP Access Log\",\"%s\",\"%s\",\"%s\",%d,%d,\"%s\",\"%s\",\"%s\",\"%s %s %s
    // %d\"\n" with datetime, ip, method, url, status, bytes, user agent, source, parsing time, and
    // the message "<ip> <method> <url> <status>", every double quote inside a column written twice.
    char* put_row(char* out, const log_entry& entry);

   private:
    utc_datetime_writer datetime_;
};

#endif
