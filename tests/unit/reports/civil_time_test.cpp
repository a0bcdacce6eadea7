/*
 * Checks the conversion of a local log time to UTC and the ISO 8601 text made from it. Both are
 * tested first against known results and then at the limits of int32_t, where a conversion must
 * either give fields in range or hand the time back unchanged. Times are compared as text through
 * text_of, which makes a failure readable.
 */
#include "reports/civil_time.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

namespace {

constexpr int32_t MAX32 = std::numeric_limits<int32_t>::max();
constexpr int32_t MIN32 = std::numeric_limits<int32_t>::min();

// Fields are printed as they are, without padding or checks, so out-of-range values stay visible
// in a comparison. Six numbers of up to 11 characters and five separators take 71 bytes, well
// within the buffer.
std::string text_of(const log_time& t) {
    char text[160];
    std::snprintf(text, sizeof text, "%d-%d-%d %d:%d:%d", t.year, t.month, t.day, t.hour, t.minute,
                  t.second);
    return text;
}

// Looks at each field by itself: 31 February would pass, and the year is left free.
bool in_ranges(const log_time& t) {
    return t.month >= 1 && t.month <= 12 && t.day >= 1 && t.day <= 31 && t.hour >= 0 &&
           t.hour < 24 && t.minute >= 0 && t.minute < 60 && t.second >= 0 && t.second < 60;
}

}  // namespace

TEST(to_utc, subtracts_the_offset_across_calendar_boundaries) {
    struct row {
        const char* why;
        log_time local;  // day, month, year, hour, minute, second
        int32_t offset_minutes;
        log_time expected;
    };
    // UTC is local time minus the offset, so a negative offset moves forward: 22:30:05 at -300
    // minutes becomes 03:30:05 on the next day. Offset 0 returns the fields untouched, even
    // impossible ones, while another offset normalizes them: 24:30 minus 60 minutes is 23:30 of
    // the same day. A result whose year does not fit in int32_t leaves the input as it was.
    const row rows[] = {
        {"+0200 same day", {10, 10, 2023, 13, 55, 36}, 120, {10, 10, 2023, 11, 55, 36}},
        {"+0100 back over the year end", {1, 1, 2024, 0, 30, 0}, 60, {31, 12, 2023, 23, 30, 0}},
        {"-0500 forward over midnight", {10, 10, 2023, 22, 30, 5}, -300, {11, 10, 2023, 3, 30, 5}},
        {"-0500 forward over the year end", {31, 12, 2023, 20, 0, 0}, -300, {1, 1, 2024, 1, 0, 0}},
        {"+0200 back over midnight into a 30-day month",
         {1, 5, 2023, 1, 0, 0},
         120,
         {30, 4, 2023, 23, 0, 0}},
        {"+0200 back onto a leap day", {1, 3, 2024, 1, 0, 0}, 120, {29, 2, 2024, 23, 0, 0}},
        {"-0500 forward off a leap day", {29, 2, 2024, 22, 0, 0}, -300, {1, 3, 2024, 3, 0, 0}},
        {"2100 is no leap year", {1, 3, 2100, 0, 30, 0}, 60, {28, 2, 2100, 23, 30, 0}},
        {"2000 is a leap year", {1, 3, 2000, 0, 30, 0}, 60, {29, 2, 2000, 23, 30, 0}},
        {"+0545 with minutes", {1, 1, 2024, 5, 0, 0}, 345, {31, 12, 2023, 23, 15, 0}},
        {"offset 0 keeps even out-of-range fields",
         {32, 13, 99999, 25, 61, 61},
         0,
         {32, 13, 99999, 25, 61, 61}},
        {"out-of-range hour carries into the next day",
         {10, 10, 2023, 24, 30, 0},
         60,
         {10, 10, 2023, 23, 30, 0}},
        {"largest year still fits", {1, 1, MAX32, 12, 0, 0}, 60, {1, 1, MAX32, 11, 0, 0}},
        {"past the largest year: kept as it stands",
         {31, 12, MAX32, 23, 0, 0},
         -300,
         {31, 12, MAX32, 23, 0, 0}},
        {"before the smallest year: kept as it stands",
         {1, 1, MIN32, 0, 0, 0},
         60,
         {1, 1, MIN32, 0, 0, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(text_of(to_utc(r.local, r.offset_minutes)), text_of(r.expected));
    }
}

TEST(to_utc, extreme_fields_without_overflow) {
    // Run under UBSan these must not overflow; a converted time is in range.
    const int32_t extremes[] = {MIN32, -1, 0, 1, MAX32};
    for (int32_t field : extremes) {
        for (int32_t offset : extremes) {
            SCOPED_TRACE(std::to_string(field) + " / " + std::to_string(offset));
            log_time local = {field, field, field, field, field, field};
            log_time utc = to_utc(local, offset);
            // Unchanged covers offset 0 and years that leave the range; a half-converted time fits
            // neither case and fails.
            EXPECT_TRUE(text_of(utc) == text_of(local) || in_ranges(utc)) << text_of(utc);
        }
    }
}

TEST(format_iso8601_time, digits_as_the_format_gives_them) {
    // Every combination of boundary values, against the format itself.
    const int32_t years[] = {MIN32, -1, 0, 7, 999, 2023, 9999, 10000, MAX32};
    const int32_t parts[] = {MIN32, -1, 0, 5, 10, 99, 100, MAX32};
    for (int32_t year : years) {
        for (int32_t part : parts) {
            for (int32_t other : {0, 9, 59}) {
                // In the order of the text, month to second take the two values in turn, so
                // swapped neighbours show wherever the values differ.
                log_time t = {part, other, year, other, part, other};
                SCOPED_TRACE(text_of(t));
                char expected[96];
                std::snprintf(expected, sizeof expected, "%04d-%02d-%02dT%02d:%02d:%02d+00:00",
                              t.year, t.month, t.day, t.hour, t.minute, t.second);
                EXPECT_EQ(format_iso8601_time(t).view(), expected);
            }
        }
    }
}

TEST(format_iso8601_time, the_longest_text_fills_its_room) {
    const log_time t = {MIN32, MIN32, MIN32, MIN32, MIN32, MIN32};
    const iso8601_text text = format_iso8601_time(t);
    // Six fields of 11 characters, five separators and the 6 of "+00:00" make 77 bytes. They fill
    // the array completely, so there is no terminating zero and the text has to be read through
    // its length.
    EXPECT_EQ(text.length, sizeof text.bytes);
    EXPECT_EQ(text.view().substr(0, 24), "-2147483648--2147483648-");
}
