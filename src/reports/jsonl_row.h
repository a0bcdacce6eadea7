// The writer of one JSON Lines object of every field of a record, and the
// room it can take.
#ifndef VELDRASK_REPORTS_JSONL_ROW_H
#define VELDRASK_REPORTS_JSONL_ROW_H

#include <cstddef>

#include "ingest/log_entry.h"
#include "reports/utc_datetime.h"

// The room the object of `entry` can take, its whole texts included.
std::size_t jsonl_row_room(const log_entry& entry);

// Puts the objects of the JSON Lines export together, one record at a time.
class jsonl_row_writer {
   public:
    // Writes the object of `entry` and its line end at `out`, which has
    // jsonl_row_room(entry) bytes of room, and returns its end. The keys, in
    // this order and without blanks: message, datetime, timestamp,
    // timestamp_desc, data_type, ip_address, remote_user, method, url_path,
    // protocol, status_code, bytes_sent, referrer, user_agent,
    // forwarded_for, local_time, source_file, line_number,
    // parsing_timestamp. message, datetime, timestamp_desc, source_file and
    // parsing_timestamp are the CSV row's texts; timestamp is datetime's
    // instant in microseconds; status_code, bytes_sent and line_number are
    // numbers; every text is whole and written by put_json_text.
    char* put_row(char* out, const log_entry& entry);

   private:
    utc_datetime_writer datetime_;
};

#endif
