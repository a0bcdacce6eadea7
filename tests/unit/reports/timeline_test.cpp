// The timeline's lines: hours from the first to the last with records, the
// bars scaled to the largest, and a line per day beyond 2000 hours.
#include "reports/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filter/filter_set.h"
#include "reports/civil_time.h"
#include "test_support.h"

namespace {

// Both titles begin and end with a line break, which accounts for the 2 added to the line counts
// in the tests below.
constexpr char HOURS_TITLE[] = "\n=== ZEITVERLAUF (ANFRAGEN PRO STUNDE, UTC) ===\n";
constexpr char DAYS_TITLE[] =
    "\n=== ZEITVERLAUF (ANFRAGEN PRO TAG, UTC; MEHR ALS 2000 STUNDEN) ===\n";

// The fields of log_time run day, month, year, hour, minute, second: {5, 3, 2024, 10, 0, 0} is
// 2024-03-05 10:00.
int64_t at(log_time time) {
    return seconds_from_civil(time);
}

// Feeds the instants straight into hour_counts and prints them, so neither installed records nor
// filters play a part.
std::string timeline_of(const std::vector<int64_t>& instants) {
    hour_counts hours;
    for (int64_t seconds : instants) hours.add(seconds);
    return capture_stdout([&hours] { print_timeline(hours); });
}

TEST(timeline, hours_from_first_to_last_scaled_to_the_largest) {
    struct row {
        const char* why;
        std::vector<int64_t> instants;
        std::string lines;
    };
    const int64_t ten = at({5, 3, 2024, 10, 0, 0});
    std::vector<int64_t> hundred(100, ten);
    hundred.push_back(ten + 2 * 3600);                                    // 1 of 100: still one '#'
    for (int k = 0; k < 3; ++k) hundred.push_back(ten + 3600 + 59 * 60);  // 3 of 100: 1.5
    // Bars are count * 50 / largest: 1 of 2 gives 25, 3 of 100 gives 1.5 and is cut to 1, and 1 of
    // 100 gives 0.5 and is raised to 1. A record at 10:59:59 still belongs to 10:00. An instant at
    // 23:30 on 31 December 1969 is negative, so its hour must be rounded down; rounding toward
    // zero would move it to 00:00 on 1 January 1970.
    const row rows[] = {
        {"one record: one line of 50",
         {ten + 59 * 60 + 59},
         "2024-03-05 10:00  1  " + std::string(50, '#') + "\n"},
        {"a gap of hours written with 0 and the two blanks at the end, any order",
         {ten + 3 * 3600, ten, ten + 3 * 3600},
         "2024-03-05 10:00  1  " + std::string(25, '#') +
             "\n"
             "2024-03-05 11:00  0  \n"
             "2024-03-05 12:00  0  \n"
             "2024-03-05 13:00  2  " +
             std::string(50, '#') + "\n"},
        {"bars rounded down, at least one for a count above 0", hundred,
         "2024-03-05 10:00  100  " + std::string(50, '#') +
             "\n"
             "2024-03-05 11:00  3  #\n"
             "2024-03-05 12:00  1  #\n"},
        {"hours before 1970 and across a day",
         {at({31, 12, 1969, 23, 30, 0}), at({1, 1, 1970, 0, 0, 0})},
         "1969-12-31 23:00  1  " + std::string(50, '#') + "\n1970-01-01 00:00  1  " +
             std::string(50, '#') + "\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(timeline_of(r.instants), HOURS_TITLE + r.lines);
    }
}

// 2000 hours from the first to the last are still hourly; one more is a
// line per day, each day's hours summed and scaled to the largest day.
TEST(timeline, beyond_2000_hours_a_line_per_day) {
    const int64_t first = at({1, 1, 2024, 0, 0, 0});
    // Hours 0 and 1999 are both included, which makes exactly 2000 lines, the last span still
    // written by the hour.
    const std::string hourly = timeline_of({first, first + 1999 * 3600});
    EXPECT_EQ(hourly.rfind(HOURS_TITLE, 0), 0u);
    EXPECT_EQ(std::count(hourly.begin(), hourly.end(), '\n'), 2 + 2000);

    // 2000 hours are 83 days and 8 hours, so the last two records fall on 2024-03-24, the 84th
    // day. The first day gets its 2 from two different hours, which shows that hours are summed by
    // day before the bars are scaled.
    const std::string daily =
        timeline_of({first + 23 * 3600, first, first + 2000 * 3600, first + 2000 * 3600 + 60});
    const std::string last_day = "2024-03-24  2  " + std::string(50, '#') + "\n";
    // Stops the test here on a wrong title, because the next checks cut the text by the title's
    // length.
    ASSERT_EQ(daily.rfind(DAYS_TITLE, 0), 0u) << daily;
    const std::string first_days = "2024-01-01  2  " + std::string(50, '#') + "\n2024-01-02  0  \n";
    EXPECT_EQ(daily.substr(std::string(DAYS_TITLE).size(), first_days.size()), first_days);
    EXPECT_EQ(daily.substr(daily.size() - last_day.size()), last_day);
    EXPECT_EQ(std::count(daily.begin(), daily.end(), '\n'), 2 + 84) << "2024-01-01 to 2024-03-24";
}

// A fixture is needed here because show_timeline reads the installed records and filters, unlike
// print_timeline.
class timeline_of_store : public veldrask_test {};

// The store's records, their dates back and forth, at odd offsets and
// across month and year ends, give the hours utc_seconds gives each; a
// record without a valid time or that does not pass is left out.
TEST_F(timeline_of_store, each_record_at_the_hour_of_its_utc_instant) {
    struct stamp {
        log_time time;
        int32_t offset;
    };
    // 00:10 on 1 January at 330 is 18:40 on 31 December, and 00:29 on 1 March at 30 is 23:59 on 29
    // February, the leap day. The 1969 stamp stretches the span far beyond 2000 hours, so both
    // outputs compared below have a line per day.
    const stamp stamps[] = {
        {{31, 12, 2023, 23, 59, 59}, 0}, {{31, 12, 2023, 23, 30, 0}, -90},
        {{1, 1, 2024, 0, 10, 0}, 330},   {{31, 12, 2023, 23, 59, 59}, 0},
        {{1, 3, 2024, 0, 29, 0}, 30},    {{29, 2, 2024, 23, 31, 0}, -30},
        {{1, 3, 2024, 0, 29, 0}, 30},    {{31, 1, 1969, 12, 0, 0}, 1439},
        {{1, 1, 2024, 0, 10, 0}, -1439}, {{2, 1, 2024, 0, 10, 0}, 330},
        {{1, 1, 2024, 0, 10, 0}, 330},
    };
    std::vector<log_entry> entries;
    hour_counts expected;
    for (const stamp& s : stamps) {
        log_entry entry = blank_entry();
        entry.time = s.time;
        entry.utc_offset_minutes = s.offset;
        entry.status_code = 200;
        entries.push_back(entry);
        // Only the first of the three records made from each stamp is expected to count.
        expected.add(utc_seconds(s.time, s.offset));
        log_entry invalid = entry;
        // Same time and status as the counted record, so only the mark can keep it out.
        invalid.marks |= ENTRY_INVALID_TIME;
        entries.push_back(invalid);
        log_entry failing = entry;
        failing.status_code = 404;
        // The time stays valid, since the hour wraps within the day (23 becomes 4), so only the
        // filter keeps this record out.
        failing.time.hour = (s.time.hour + 5) % 24;
        entries.push_back(failing);
    }
    install_entries(entries);
    append_filter(status_filter{404, 1});
    EXPECT_EQ(capture_stdout(show_timeline), capture_stdout([&] { print_timeline(expected); }));
}

// With nothing counted there is no span to measure; the hourly title is printed, followed by the
// message in place of any lines.
TEST(timeline, without_any_valid_time_says_so) {
    EXPECT_EQ(timeline_of({}),
              std::string(HOURS_TITLE) +
                  "Keine gültigen Zeitangaben in den gefilterten Daten gefunden.\n");
}

}  // namespace
