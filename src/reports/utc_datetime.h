// The export's UTC time text of a record, written fast for records in time
// order, and the instant it names.
#ifndef VELDRASK_REPORTS_UTC_DATETIME_H
#define VELDRASK_REPORTS_UTC_DATETIME_H

#include <cstddef>
#include <cstdint>

#include "ingest/log_entry.h"

// The most bytes the time text takes.
inline constexpr std::size_t UTC_DATETIME_TEXT_SIZE = 32;

// Writes the UTC text of logged clock times, one after the other.
class utc_datetime_writer {
   public:
    // Writes the text format_iso8601_time gives of to_utc(local,
    // offset_minutes) at `out`, which has UTC_DATETIME_TEXT_SIZE bytes of
    // room, cut to that room less one byte; returns its end. Writes no
    // terminator.
    char* put(char* out, const log_time& local, int32_t offset_minutes);

    // Seconds from 1970-01-01 00:00:00 to the time the last text put names,
    // read as a clock time of UTC (fields out of range carry).
    int64_t seconds() const { return seconds_; }

   private:
    // Records in time order share their minute with the one before so often
    // that the UTC text of the last minute is kept: a second from 0 to 59
    // changes only its own two digits.
    bool has_minute_ = false;
    log_time minute_{};  // local time with second 0
    int32_t offset_minutes_ = 0;
    std::size_t minute_length_ = 0;
    int64_t minute_seconds_ = 0;  // the instant of the minute's UTC text
    int64_t seconds_ = 0;
    char minute_text_[UTC_DATETIME_TEXT_SIZE] = {};
};

#endif
