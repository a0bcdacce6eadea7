// The match set of every filter in the filter set: which records of the
// store it matches, one bit a record. A filter is decided over the whole
// store once, when it is new; its set is then kept for as long as the
// filter stands in the set, known by its serial number. The sets follow the filter set by
// its change count and the store by its block and number of records; the
// filter set knows nothing of them.
#ifndef VELDRASK_FILTER_MATCH_SETS_H
#define VELDRASK_FILTER_MATCH_SETS_H

#include <cstdint>

#include "filter/filter_set.h"
#include "filter/record_bits.h"

// Brings the sets in line with the filter set and the store: decides the
// filters that are new (every filter, when the store's block or number of
// records changed or a refresh was asked for) in one walk over the store,
// and frees the sets of filters that are gone. Throws std::bad_alloc when
// no memory is left for a set; the sets kept before stay, and what is
// missing is decided at the next call.
void keep_match_sets_current();

// The set of the filter at `position` of `category`, after
// keep_match_sets_current and until the next change of the filter set or
// the store.
const record_bits& match_set_at(filter_category category, int32_t position);

// Has every filter decided again at the next keep_match_sets_current: for
// records replaced in place, such as a window of records refilled, which
// the store's block and count do not show.
void refresh_match_sets();

// Changes whenever any set changes, so that a result combined from them can
// tell whether it is still current.
uint64_t match_sets_version();

#endif
