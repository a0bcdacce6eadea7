#ifndef VELDRASK_REPORTS_STATISTICS_H
#define VELDRASK_REPORTS_STATISTICS_H

#include <cstdint>

// The figures of the statistics, added up over the passing records of one
// or more passes. The counts are 64-bit, as a batch run reads any number of
// lines; the byte sum is 128-bit, so no sum of 64-bit body sizes overflows
// it, and is written held at the largest 64-bit value, with a note, when it
// exceeds that.
__extension__ using byte_sum = unsigned __int128;
struct statistics_totals {
    int64_t passing = 0;
    int64_t ok = 0;
    int64_t not_found = 0;
    int64_t server_errors = 0;
    byte_sum bytes = 0;
    // The earliest and latest valid UTC instant, in seconds since 1970;
    // only when `timed`.
    bool timed = false;
    int64_t earliest = 0;
    int64_t latest = 0;
};

// Adds every record of the store that passes the filter set.
void add_passing_to_statistics(statistics_totals& totals);

// Writes the statistics of `totals` out of `record_count` records. Changes
// nothing.
void print_statistics(const statistics_totals& totals, int64_t record_count);

// Writes the counts, status classes, byte totals and time span of the
// passing records.
void show_statistics();

#endif
