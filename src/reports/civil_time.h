// The time code of the export: calendar arithmetic, the conversion of a
// logged clock time to UTC, and the ISO 8601 text of a time.
#ifndef VELDRASK_REPORTS_CIVIL_TIME_H
#define VELDRASK_REPORTS_CIVIL_TIME_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ingest/log_entry.h"
#include "reports/decimal_text.h"

// Seconds from 1970-01-01 00:00:00 to a clock time of the proleptic
// Gregorian calendar. Fields outside their ranges carry into the next
// larger unit (month 13 is January of the next year, second -1 the last
// second of the previous minute), so any 32-bit values give an exact result
// without overflow.
int64_t seconds_from_civil(const log_time& time);

// The clock time `seconds` after 1970-01-01 00:00:00, every field in its
// range. Returns false, leaving `time` untouched, when the year does not fit
// 32 bits. Exact for |seconds| below 2^60.
bool civil_from_seconds(int64_t seconds, log_time& time);

// The UTC instant of a clock time written with `utc_offset_minutes`: the
// time minus the offset, with calendar arithmetic. Offset 0 returns `local`
// unchanged, and so does a UTC year beyond 32 bits.
log_time to_utc(log_time local, int32_t utc_offset_minutes);

// Seconds from 1970-01-01 00:00:00 UTC to a clock time written with
// `utc_offset_minutes`: the instant to_utc names, as a number.
inline int64_t utc_seconds(const log_time& local, int32_t utc_offset_minutes) {
    return seconds_from_civil(local) - int64_t{utc_offset_minutes} * 60;
}

// The UTC instants of valid clock times (every field in its range), the
// calendar day of each converted once for every run of records on the same
// date: the records of a log come mostly in order, so a run is long. Gives
// what utc_seconds gives.
class utc_day_cache {
   public:
    int64_t utc_seconds(const log_time& local, int32_t utc_offset_minutes) {
        if (!known_ || local.year != date_.year || local.month != date_.month ||
            local.day != date_.day) {
            date_ = log_time{local.day, local.month, local.year, 0, 0, 0};
            day_seconds_ = seconds_from_civil(date_);
            known_ = true;
        }
        return day_seconds_ + int64_t{local.hour} * 3600 + int64_t{local.minute} * 60 +
               local.second - int64_t{utc_offset_minutes} * 60;
    }

   private:
    log_time date_{};  // its clock at 00:00:00
    int64_t day_seconds_ = 0;
    bool known_ = false;
};

// The text "%04d-%02d-%02dT%02d:%02d:%02d+00:00" writes of a time's fields:
// six numbers, five separators and "+00:00".
struct iso8601_text {
    char bytes[6 * INT32_TEXT_MAX + 5 + 6];
    std::size_t length;
    std::string_view view() const { return {bytes, length}; }
};

// The ISO 8601 text of `time` with any field values, byte for byte as that
// format writes them; never cut and never terminated.
iso8601_text format_iso8601_time(const log_time& time);

// Whether the timeline's reader takes the row of `entry`: its time names a
// real instant whose UTC time lies within 1700-01-01T00:00:00 and
// 9999-12-31T23:59:59, both taken.
bool has_timeline_time(const log_entry& entry);

#endif
