// The match set of every filter in the filter set: which records of the
// store it matches, one bit a record. A filter is decided over the whole
// store once, when it is added, by the same match of one filter against one
// record that passes_filter uses; its set is kept beside the filter lists in
// the same position until the filter goes.
#ifndef VELDRASK_FILTER_MATCH_SETS_H
#define VELDRASK_FILTER_MATCH_SETS_H

#include <cstdint>

#include "filter/filter_set.h"
#include "filter/record_bits.h"

// Decides `filter` over every record of the store and keeps its set at
// `position` of its category: the place in the list the filter is about to
// take. Throws std::bad_alloc when no memory is left; nothing changed then.
template <class Filter>
void decide_match_set(const Filter& filter, int32_t position);

// Drops the set at `position` of `category`; the later ones move down one
// place, as the filters of the list do.
void remove_match_set(filter_category category, int32_t position);

// Drops every set and frees its memory.
void drop_match_sets();

// The sets of `category`, in the positions of its list.
const record_bits* match_sets_of(filter_category category);

// Decides every filter of the set again over the records now in the store.
// A new block or number of records is noticed by itself (see
// keep_match_sets_current); call this when records were replaced in place,
// such as a window of records refilled. Throws std::bad_alloc when no
// memory is left; the sets are then decided again at their next use.
void refresh_match_sets();

// Decides the sets again when the store's block or number of records
// changed since they were decided, or a refresh failed. Throws as
// refresh_match_sets does.
void keep_match_sets_current();

// Changes whenever any set changes, so that a result combined from them can
// tell whether it is still current.
uint64_t match_sets_version();

#endif
