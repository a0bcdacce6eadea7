// Which records pass the filter set: the match sets of its filters combined
// by the one rule of evaluation, once per change of the set, its mode or
// the store, and kept with their number until the next change. Every view
// decides which records it shows through this unit.
#ifndef VELDRASK_FILTER_PASSING_SET_H
#define VELDRASK_FILTER_PASSING_SET_H

#include <cstdint>

#include "filter/filter_set.h"

// The number of records that pass the filter set. Throws std::bad_alloc
// only when a new filter or a changed store needs memory that is not left.
int32_t count_filtered_entries();

// Writes the indices of the records in [begin, end) that pass the filter
// set to `indices`, ascending, and returns how many there are. `indices`
// has room for end - begin of them. Reads only the passing set's bits, so
// a range costs little more than the records that pass in it. Throws as
// count_filtered_entries does.
int32_t collect_filtered_entries(int32_t begin, int32_t end, int32_t* indices);

// Appends `filter` (one of the six filter types) to the filter set and
// decides it over the store, with room for the combined result, and
// returns the new count. Throws std::bad_alloc when no memory is left for
// them; the filter set is then as it was.
template <class Filter>
int32_t add_filter(const Filter& filter);

#endif
