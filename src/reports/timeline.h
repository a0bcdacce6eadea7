// The timeline: how many passing records with a valid time fall into each
// UTC clock hour, written from the first such hour to the last.
#ifndef VELDRASK_REPORTS_TIMELINE_H
#define VELDRASK_REPORTS_TIMELINE_H

#include <cstdint>
#include <map>

// Counts by UTC hour (hours since 1970-01-01 00:00 UTC), added over one or
// more passes. Memory grows with the number of distinct hours that hold a
// record, never with the span between them.
class hour_counts {
   public:
    // Adds every record of the store that passes the filter set and has a
    // valid time, at its UTC instant.
    void add_passing_entries();

    // Adds one record at the UTC instant `seconds`.
    void add(int64_t seconds);

    const std::map<int64_t, int32_t>& counts() const { return counts_; }

   private:
    std::map<int64_t, int32_t> counts_;
    // The hour added last and its count: the records of a log come mostly
    // in order, so most adds find their hour here.
    int64_t last_hour_ = 0;
    int32_t* last_count_ = nullptr;
};

// Hours from the first to the last, both counted, above which the timeline
// is written a line per day.
inline constexpr int64_t MOST_HOURLY_LINES = 2000;

// Writes the timeline of `hours`: a line per hour from the first to the
// last, hours without records with 0, or a line per day above
// MOST_HOURLY_LINES hours; each with a bar of '#' scaled so the largest has
// 50. Without any hour the title and a line that says so.
void print_timeline(const hour_counts& hours);

// Counts the passing records of the store and writes their timeline.
void show_timeline();

#endif
