// Which records of the store pass the filter set: one record at a time, all
// of them counted, or the passing indices of a range collected.
#ifndef VELDRASK_FILTER_FILTER_EVAL_H
#define VELDRASK_FILTER_FILTER_EVAL_H

#include <cstdint>

// 1 when record `index` (0 <= index < total_entries) passes the filter set.
int passes_filter(int32_t index);

// The number of records that pass the filter set.
int32_t count_filtered_entries();

// Writes the indices of the records in [begin, end) that pass the filter
// set to `indices`, ascending, and returns how many there are. `indices`
// has room for end - begin of them. Views that walk every passing record
// take them a block at a time this way: it decides them as fast as
// count_filtered_entries does.
int32_t collect_filtered_entries(int32_t begin, int32_t end, int32_t* indices);

#endif
