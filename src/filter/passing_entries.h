// The walk over the passing records for the views that read all of them.
#ifndef VELDRASK_FILTER_PASSING_ENTRIES_H
#define VELDRASK_FILTER_PASSING_ENTRIES_H

#include <algorithm>
#include <array>
#include <cstdint>

#include "filter/passing_set.h"
#include "ingest/log_entry.h"
#include "ingest/log_store.h"

// Records taken per call of collect_filtered_entries.
inline constexpr int32_t PASSING_BLOCK = 4096;

// Calls `visit(entry)` for every record below `end` that passes the filter
// set, in store order, until it returns false. Records are far apart in
// memory, so `fetch(entry)` is called `fetch_distance` passing records
// before the visit of each, to ask for the cache lines the visit will read.
template <class Fetch, class Visit>
void for_each_passing_entry_below(int32_t end, int32_t fetch_distance, Fetch fetch, Visit visit) {
    std::array<int32_t, PASSING_BLOCK> indices;
    end = std::min(end, total_entries);
    for (int32_t begin = 0; begin < end;) {
        const int32_t block_end = begin + std::min(end - begin, PASSING_BLOCK);
        const int32_t found = collect_filtered_entries(begin, block_end, indices.data());
        for (int32_t k = 0; k < found; ++k) {
            if (found - k > fetch_distance) fetch(all_entries[indices[k + fetch_distance]]);
            if (!visit(all_entries[indices[k]])) return;
        }
        begin = block_end;
    }
}

// The same for every record of the store.
template <class Fetch, class Visit>
void for_each_passing_entry(int32_t fetch_distance, Fetch fetch, Visit visit) {
    for_each_passing_entry_below(total_entries, fetch_distance, fetch, visit);
}

#endif
