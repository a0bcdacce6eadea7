// The walk over the records that decides which pass the prepared filter
// set, in a pipeline that fetches the cache lines of records ahead of
// judging them.
#include "filter/filter_eval.h"

#include <algorithm>
#include <cstddef>

#include "filter/prepared_filters.h"
#include "ingest/log_store.h"

namespace {

// What the category of `Row` says of record `e`: whether it accepts it
// (1 or 0), whether one of its exclusions matches, whether one of its
// inclusions matches.
template <class Row>
int record_accepted(const prepared_filters& p, const log_entry& e) {
    return category_accepts<Row>(p, Row::judged_in(e));
}
template <class Row>
bool record_excluded(const prepared_filters& p, const log_entry& e) {
    return excluded_by<Row>(p, Row::judged_in(e));
}
template <class Row>
bool record_included(const prepared_filters& p, const log_entry& e) {
    return included_by<Row>(p, Row::judged_in(e));
}

// Whether the record passes, the categories before order[from] having
// rejected nothing. The rule of the modes, in one place: in AND mode every
// category must accept the record; in OR mode it fails when an exclusion of
// any category matches, and otherwise passes when no category holds an
// inclusion or an inclusion of any category matches. Requires p.active > 0.
int passes_from(const prepared_filters& p, const log_entry& e, std::size_t from) {
    const auto accepts = [&p, &e]<class Row>() { return record_accepted<Row>(p, e) == 1; };
    const auto excludes = [&p, &e]<class Row>() { return record_excluded<Row>(p, e); };
    const auto includes = [&p, &e]<class Row>() { return record_included<Row>(p, e); };
    if (!p.or_mode) {
        for (std::size_t k = from; k < p.active; ++k) {
            if (!filter_categories::with(p.order[k], accepts)) return 0;
        }
        return 1;
    }
    for (std::size_t k = from; k < p.active; ++k) {
        if (filter_categories::with(p.order[k], excludes)) return 0;
    }
    if (!p.any_inclusion) return 1;
    for (std::size_t k = 0; k < p.active; ++k) {
        if (filter_categories::with(p.order[k], includes)) return 1;
    }
    return 0;
}

// Without any filter every record passes.
int entry_passes(const prepared_filters& p, const log_entry& e) {
    return p.active == 0 ? 1 : passes_from(p, e, 0);
}

// Records are read a few places ahead of the one being decided, so that
// their cache lines arrive in time. Kept inline: a call of a function that
// only prefetches may be dropped by the compiler.
constexpr int32_t LOOKAHEAD = 16;        // records between a verdict and its use
constexpr int32_t FIRST_LOOKAHEAD = 64;  // records between asking for first cache lines and their use

[[gnu::always_inline]] inline void prefetch_cache_lines(const log_entry& e,
                                                        const cache_line_list& lines) {
    const char* record = reinterpret_cast<const char*>(&e);
    for (std::size_t k = 0; k < lines.count; ++k) __builtin_prefetch(record + lines.offsets[k]);
}

// The first category's verdict on a record: 0 when it rejects the record
// on its own (in AND mode by not accepting it, in OR mode by a matching
// exclusion), else OPEN, and the cache lines of the other categories are
// asked for.
constexpr int OPEN = 2;

template <class First>
[[gnu::always_inline]] inline int first_verdict(const prepared_filters& p, const log_entry& e) {
    const bool rejects =
        p.or_mode ? record_excluded<First>(p, e) : record_accepted<First>(p, e) == 0;
    if (rejects) return 0;
    if (p.active > 1) prefetch_cache_lines(e, p.other_cache_lines);
    return OPEN;
}

// The same decisions as passes_filter for every index of [begin, end), in
// a pipeline: the cache lines of the first category are asked for
// FIRST_LOOKAHEAD records before a record is decided, its verdict is taken
// LOOKAHEAD records before, and only a record that it leaves open has the
// cache lines of the other categories asked for. `take(index, passes)`
// hears every verdict in ascending order.
template <class First, class Take>
[[gnu::always_inline]] inline void walk_verdicts(const prepared_filters& p, int32_t begin,
                                                 int32_t end, Take take) {
    const log_entry* const entries = all_entries;
    int verdicts[LOOKAHEAD];  // verdict on record i at i % LOOKAHEAD
    for (int32_t i = begin; i < std::min(end, begin + LOOKAHEAD); ++i) {
        verdicts[i % LOOKAHEAD] = first_verdict<First>(p, entries[i]);
    }
    for (int32_t i = begin; i < end; ++i) {
        if (end - i > FIRST_LOOKAHEAD) {
            prefetch_cache_lines(entries[i + FIRST_LOOKAHEAD], p.first_cache_lines);
        }
        int& verdict = verdicts[i % LOOKAHEAD];
        take(i, verdict == OPEN ? passes_from(p, entries[i], 1) : verdict);
        if (end - i > LOOKAHEAD) verdict = first_verdict<First>(p, entries[i + LOOKAHEAD]);
    }
}

template <class First>
int32_t count_passing(const prepared_filters& p) {
    int32_t passing = 0;
    walk_verdicts<First>(p, 0, total_entries,
                         [&passing](int32_t, int passes) { passing += passes; });
    return passing;
}

template <class First>
int32_t collect_passing(const prepared_filters& p, int32_t begin, int32_t end, int32_t* indices) {
    int32_t found = 0;
    walk_verdicts<First>(p, begin, end, [&](int32_t index, int passes) {
        indices[found] = index;  // kept only when it passes
        found += passes;
    });
    return found;
}

}  // namespace

int passes_filter(int32_t index) {
    const prepared_filters& p = current_preparation();
    // Every caller walks the store upwards.
    if (p.active > 0 && total_entries - index > LOOKAHEAD) {
        const log_entry& ahead = all_entries[index + LOOKAHEAD];
        prefetch_cache_lines(ahead, p.first_cache_lines);
        prefetch_cache_lines(ahead, p.other_cache_lines);
    }
    return entry_passes(p, all_entries[index]);
}

int32_t count_filtered_entries() {
    const prepared_filters& p = current_preparation();
    if (p.active == 0) return total_entries;
    // The pipeline is made for the category tried first.
    return filter_categories::with(p.order[0],
                                   [&p]<class First>() { return count_passing<First>(p); });
}

int32_t collect_filtered_entries(int32_t begin, int32_t end, int32_t* indices) {
    const prepared_filters& p = current_preparation();
    begin = std::max(begin, int32_t{0});
    end = std::min(end, total_entries);
    if (begin >= end) return 0;
    if (p.active == 0) {
        for (int32_t i = begin; i < end; ++i) indices[i - begin] = i;
        return end - begin;
    }
    return filter_categories::with(p.order[0], [&]<class First>() {
        return collect_passing<First>(p, begin, end, indices);
    });
}
