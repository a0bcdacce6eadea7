// Which records of the store pass the filter set: one record decided on its
// own, all of them counted, or the passing indices of a range collected.
#ifndef VELDRASK_FILTER_FILTER_EVAL_H
#define VELDRASK_FILTER_FILTER_EVAL_H

#include <cstdint>

// 1 when record `index` (0 <= index < total_entries) passes the filter set,
// decided from the filters themselves: the reference for the match sets.
int passes_filter(int32_t index);

// The number of records that pass the filter set, kept from the last change
// of the set, its mode or the store. Throws std::bad_alloc only when the
// store changed and no memory is left to decide the filters again.
int32_t count_filtered_entries();

// Writes the indices of the records in [begin, end) that pass the filter
// set to `indices`, ascending, and returns how many there are. `indices`
// has room for end - begin of them. Reads only the passing set's bits, so
// a range costs little more than the records that pass in it. Throws as
// count_filtered_entries does.
int32_t collect_filtered_entries(int32_t begin, int32_t end, int32_t* indices);

#endif
