// The walk over the records that decides which pass the prepared filter
// set, in a pipeline that fetches the cache lines of records ahead of
// judging them.
#include "filter/filter_eval.h"

#include <algorithm>
#include <cstddef>

#include "filter/prepared_filters.h"
#include "ingest/log_store.h"

namespace {

// The verdict of the category of `Row` on record `e`: 1 or 0.
template <class Row>
int record_accepted(const prepared_filters& p, const log_entry& e) {
    return category_accepts<Row>(p, Row::rule::judged(e.*Row::field));
}

// Whether the record passes as far as the categories order[from] onwards
// decide it, the earlier ones having settled nothing: AND mode needs all
// of them to accept, OR mode one. Requires p.active > 0.
int passes_from(const prepared_filters& p, const log_entry& e, std::size_t from) {
    for (std::size_t k = from; k < p.active; ++k) {
        const int accepted = filter_categories::with(
            p.order[k], [&p, &e]<class Row>() { return record_accepted<Row>(p, e); });
        if (accepted == static_cast<int>(p.or_mode)) return accepted;
    }
    return p.or_mode ? 0 : 1;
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

// The first category's verdict on a record: 0 or 1 when it settles the
// record, else OPEN, and the cache lines of the other categories are asked
// for.
constexpr int OPEN = 2;

template <class First>
[[gnu::always_inline]] inline int first_verdict(const prepared_filters& p, const log_entry& e) {
    const int accepted = record_accepted<First>(p, e);
    if (p.active == 1 || accepted == static_cast<int>(p.or_mode)) return accepted;
    prefetch_cache_lines(e, p.other_cache_lines);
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
