// The UTC time text of the export, kept per minute.
#include "reports/utc_datetime.h"

#include <cstring>

#include "ingest/text_field.h"
#include "reports/civil_time.h"

namespace {

bool same_minute(const log_time& a, const log_time& b) {
    return a.minute == b.minute && a.hour == b.hour && a.day == b.day && a.month == b.month &&
           a.year == b.year;
}

// "YYYY-MM-DDTHH:MM:SS+00:00": the seconds' place in a time text of this length.
constexpr std::size_t ORDINARY_TIME_LENGTH = 25;
constexpr std::size_t SECOND_DIGITS_AT = 17;

// The UTC text of a clock time, cut to the room less one byte; returns its
// length and sets `seconds` to the instant it names.
std::size_t put_utc_text(char (&text)[UTC_DATETIME_TEXT_SIZE], const log_time& local,
                         int32_t offset_minutes, int64_t& seconds) {
    const log_time utc = to_utc(local, offset_minutes);
    seconds = seconds_from_civil(utc);
    copy_to_field(text, format_iso8601_time(utc).view());
    return std::strlen(text);
}

}  // namespace

char* utc_datetime_writer::put(char* out, const log_time& local, int32_t offset_minutes) {
    const bool plain_second = local.second >= 0 && local.second <= 59;
    if (plain_second &&
        !(has_minute_ && same_minute(local, minute_) && offset_minutes == offset_minutes_)) {
        minute_ = local;
        minute_.second = 0;
        offset_minutes_ = offset_minutes;
        minute_length_ = put_utc_text(minute_text_, minute_, offset_minutes, minute_seconds_);
        has_minute_ = true;
    }
    if (!plain_second || minute_length_ != ORDINARY_TIME_LENGTH) {
        char text[UTC_DATETIME_TEXT_SIZE];
        const std::size_t length = put_utc_text(text, local, offset_minutes, seconds_);
        std::memcpy(out, text, length);
        return out + length;
    }
    // The offset is whole minutes, so the minute's UTC text ends in second 0.
    std::memcpy(out, minute_text_, ORDINARY_TIME_LENGTH);
    out[SECOND_DIGITS_AT] = static_cast<char>('0' + local.second / 10);
    out[SECOND_DIGITS_AT + 1] = static_cast<char>('0' + local.second % 10);
    seconds_ = minute_seconds_ + local.second;
    return out + ORDINARY_TIME_LENGTH;
}
