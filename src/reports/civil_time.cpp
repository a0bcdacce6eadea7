// Calendar arithmetic over the proleptic Gregorian calendar, the conversion
// to UTC and the ISO 8601 text built on it.
#include "reports/civil_time.h"

#include <cstring>
#include <limits>

#include "reports/decimal_text.h"

namespace {

constexpr int64_t SECONDS_PER_DAY = 86400;
constexpr int64_t DAYS_PER_ERA = 146097;  // 400 Gregorian years
constexpr int64_t EPOCH_SHIFT = 719468;   // days from 0000-03-01 to 1970-01-01
// The years the timeline's reader takes, in UTC.
constexpr int32_t TIMELINE_FIRST_YEAR = 1700;
constexpr int32_t TIMELINE_LAST_YEAR = 9999;

// Division and remainder rounded toward negative infinity.
int64_t floor_div(int64_t a, int64_t b) {
    return a / b - (a % b < 0 ? 1 : 0);
}
int64_t floor_mod(int64_t a, int64_t b) {
    return a - floor_div(a, b) * b;
}

struct civil_date {
    int64_t year;
    int64_t month;
    int64_t day;
};

// Years are counted from March in eras of 400 years, so the leap day falls
// at the end of a counted year and every era has the same length.
int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
    year += floor_div(month - 1, 12);
    month = floor_mod(month - 1, 12) + 1;
    if (month <= 2) year -= 1;
    int64_t era = floor_div(year, 400);
    int64_t year_of_era = year - era * 400;                        // 0 to 399
    int64_t month_from_march = month > 2 ? month - 3 : month + 9;  // 0 to 11
    int64_t month_start = (153 * month_from_march + 2) / 5;        // day of year of its 1st
    int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + month_start;
    return era * DAYS_PER_ERA + day_of_era - EPOCH_SHIFT + (day - 1);
}

civil_date civil_from_days(int64_t days) {
    days += EPOCH_SHIFT;
    int64_t era = floor_div(days, DAYS_PER_ERA);
    int64_t day_of_era = days - era * DAYS_PER_ERA;  // 0 to 146096
    int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    int64_t month_from_march = (5 * day_of_year + 2) / 153;
    int64_t day = day_of_year - (153 * month_from_march + 2) / 5 + 1;
    int64_t month = month_from_march < 10 ? month_from_march + 3 : month_from_march - 9;
    int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return civil_date{year, month, day};
}

bool fits_int32(int64_t value) {
    return value >= std::numeric_limits<int32_t>::min() &&
           value <= std::numeric_limits<int32_t>::max();
}

}  // namespace

int64_t seconds_from_civil(const log_time& time) {
    int64_t days = days_from_civil(time.year, time.month, time.day);
    int64_t clock = int64_t{time.hour} * 3600 + int64_t{time.minute} * 60 + time.second;
    return days * SECONDS_PER_DAY + clock;
}

bool civil_from_seconds(int64_t seconds, log_time& time) {
    civil_date date = civil_from_days(floor_div(seconds, SECONDS_PER_DAY));
    int64_t clock = floor_mod(seconds, SECONDS_PER_DAY);
    // Only the year can leave the 32-bit range; the other fields are small.
    if (!fits_int32(date.year)) return false;
    time.year = static_cast<int32_t>(date.year);
    time.month = static_cast<int32_t>(date.month);
    time.day = static_cast<int32_t>(date.day);
    time.hour = static_cast<int32_t>(clock / 3600);
    time.minute = static_cast<int32_t>(clock / 60 % 60);
    time.second = static_cast<int32_t>(clock % 60);
    return true;
}

log_time to_utc(log_time local, int32_t utc_offset_minutes) {
    if (utc_offset_minutes == 0) return local;
    int64_t instant = seconds_from_civil(local) - int64_t{utc_offset_minutes} * 60;
    log_time utc;
    // A UTC year beyond 32 bits cannot be written: keep the clock time.
    if (!civil_from_seconds(instant, utc)) return local;
    return utc;
}

iso8601_text format_iso8601_time(const log_time& time) {
    iso8601_text text;
    char* out = put_decimal(text.bytes, time.year, 4);
    *out++ = '-';
    out = put_decimal(out, time.month, 2);
    *out++ = '-';
    out = put_decimal(out, time.day, 2);
    *out++ = 'T';
    out = put_decimal(out, time.hour, 2);
    *out++ = ':';
    out = put_decimal(out, time.minute, 2);
    *out++ = ':';
    out = put_decimal(out, time.second, 2);
    std::memcpy(out, "+00:00", 6);
    text.length = static_cast<std::size_t>(out + 6 - text.bytes);
    return text;
}

// A real instant moves by less than a day into UTC, so only a local time in
// a first or last year of the range can leave it.
bool has_timeline_time(const log_entry& entry) {
    if (has_invalid_time(entry)) return false;
    const int32_t year = entry.time.year;
    if (year > TIMELINE_FIRST_YEAR && year < TIMELINE_LAST_YEAR) return true;
    const int32_t utc_year = to_utc(entry.time, entry.utc_offset_minutes).year;
    return utc_year >= TIMELINE_FIRST_YEAR && utc_year <= TIMELINE_LAST_YEAR;
}
