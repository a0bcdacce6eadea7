#ifndef VELDRASK_INGEST_REAL_INSTANT_H
#define VELDRASK_INGEST_REAL_INSTANT_H

// Whether the time a log line wrote names a real instant: its date on the
// Gregorian calendar, its clock within the day, its offset from UTC within
// the offsets in use. It lives in a header so that the parser's walk gets it
// inlined.
#include <cstdint>

#include "ingest/log_entry.h"

inline bool is_leap_year(int32_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// True when `time`, whose month is 1 to 12 and whose parts are not negative,
// lies in the years 1 to 9999 on a day of its month and at a clock time of
// that day (no leap second). Nearly every time passes the first test, made
// without a branch; only 29 February is looked at again.
inline bool is_real_clock_time(const log_time& time) {
    constexpr int32_t DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool clock = (time.hour <= 23) & (time.minute <= 59) & (time.second <= 59);
    const bool year = (time.year >= 1) & (time.year <= 9999);
    const bool day = (time.day >= 1) & (time.day <= DAYS[time.month - 1]);
    if (clock & year & day) return true;
    return clock && year && time.month == 2 && time.day == 29 && is_leap_year(time.year);
}

// True when an offset written as hours and minutes (each 0 to 99, the sign
// apart) lies within -1400 to +1400 with minutes of an hour.
inline bool is_real_utc_offset(int32_t hours, int32_t minutes) {
    return (minutes <= 59) & (hours * 100 + minutes <= 1400);
}

#endif
