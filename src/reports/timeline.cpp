// The timeline of the passing records by UTC hour or day.
#include "reports/timeline.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "filter/passing_entries.h"
#include "ingest/log_entry.h"
#include "ingest/record_parts.h"
#include "reports/civil_time.h"

namespace {

constexpr char MSG_TITLE_HOURS[] = "\n=== ZEITVERLAUF (ANFRAGEN PRO STUNDE, UTC) ===\n";
constexpr char MSG_TITLE_DAYS[] =
    "\n=== ZEITVERLAUF (ANFRAGEN PRO TAG, UTC; MEHR ALS 2000 STUNDEN) ===\n";
constexpr char MSG_NO_TIME[] = "Keine gültigen Zeitangaben in den gefilterten Daten gefunden.";
constexpr char MSG_LINE[] = "%s  %d  %s\n";
constexpr char HOUR_LABEL[] = "%04d-%02d-%02d %02d:00";
constexpr char DAY_LABEL[] = "%04d-%02d-%02d";

static_assert(MOST_HOURLY_LINES == 2000, "the day title names the limit");

constexpr int64_t SECONDS_PER_HOUR = 3600;
constexpr int64_t HOURS_PER_DAY = 24;
// The bar of the largest count.
constexpr int64_t LONGEST_BAR = 50;

// Passing records whose time is fetched ahead of the one being counted.
constexpr int32_t FETCH_DISTANCE = 16;

// a / b rounded towards minus infinity, b > 0.
int64_t floor_div(int64_t a, int64_t b) {
    return a / b - (a % b < 0 ? 1 : 0);
}

// The lines of a timeline: each `width` hours, and the largest count of one.
struct timeline_scale {
    int64_t width;  // 1, or HOURS_PER_DAY for a line per day
    int64_t largest;
};

// The counts of `hours` summed per line of `width` hours, in order: calls
// line(start hour of the line, its count) for every line from the first to
// the last that holds records, those between with 0.
template <class Line>
void for_each_line(const hour_counts& hours, int64_t width, Line line) {
    const auto& counts = hours.counts();
    int64_t next = floor_div(counts.begin()->first, width);
    int64_t sum = 0;
    for (const auto& [hour, count] : counts) {
        const int64_t at = floor_div(hour, width);
        for (; next < at; ++next) {
            line(next * width, sum);
            sum = 0;
        }
        sum += count;
    }
    line(next * width, sum);
}

void write_line(const timeline_scale& scale, int64_t start_hour, int64_t count) {
    log_time time{};
    // Every valid time of a log lies within years 0 to 10000.
    civil_from_seconds(start_hour * SECONDS_PER_HOUR, time);
    char label[64];
    if (scale.width == 1) {
        std::snprintf(label, sizeof label, HOUR_LABEL, time.year, time.month, time.day, time.hour);
    } else {
        std::snprintf(label, sizeof label, DAY_LABEL, time.year, time.month, time.day);
    }
    int64_t bar = count * LONGEST_BAR / scale.largest;
    if (count > 0 && bar == 0) bar = 1;
    std::printf(MSG_LINE, label, static_cast<int>(count),
                std::string(static_cast<std::size_t>(bar), '#').c_str());
}

}  // namespace

void hour_counts::add(int64_t seconds) {
    const int64_t hour = floor_div(seconds, SECONDS_PER_HOUR);
    if (last_count_ == nullptr || hour != last_hour_) {
        last_hour_ = hour;
        last_count_ = &counts_[hour];
    }
    ++*last_count_;  // at most the number of records of a run, 32-bit
}

void hour_counts::add_passing_entries() {
    utc_day_cache days;
    for_each_passing_entry(
        FETCH_DISTANCE, [](const log_entry& ahead) { fetch_part(ahead, NUMBERS_PART); },
        [this, &days](const log_entry& entry) {
            if (!has_invalid_time(entry))
                add(days.utc_seconds(entry.time, entry.utc_offset_minutes));
            return true;
        });
}

void print_timeline(const hour_counts& hours) {
    const auto& counts = hours.counts();
    if (counts.empty()) {
        std::fputs(MSG_TITLE_HOURS, stdout);
        std::puts(MSG_NO_TIME);
        return;
    }
    const int64_t span = counts.rbegin()->first - counts.begin()->first + 1;
    const bool by_day = span > MOST_HOURLY_LINES;
    timeline_scale scale{by_day ? HOURS_PER_DAY : 1, 0};
    for_each_line(hours, scale.width, [&scale](int64_t, int64_t count) {
        scale.largest = std::max(scale.largest, count);
    });
    std::fputs(by_day ? MSG_TITLE_DAYS : MSG_TITLE_HOURS, stdout);
    for_each_line(hours, scale.width, [&scale](int64_t start_hour, int64_t count) {
        write_line(scale, start_hour, count);
    });
}

void show_timeline() {
    hour_counts hours;
    hours.add_passing_entries();
    print_timeline(hours);
}
