// The decision of one record against the prepared filter set: the
// reference every faster way of deciding records is checked against.
#include "filter/filter_eval.h"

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

// Whether the record passes the categories that hold filters, tried in
// their trial order. The rule of the modes, in one place: in AND mode every
// category must accept the record; in OR mode it fails when an exclusion of
// any category matches, and otherwise passes when no category holds an
// inclusion or an inclusion of any category matches. Requires p.active > 0.
int passes_categories(const prepared_filters& p, const log_entry& e) {
    const auto accepts = [&p, &e]<class Row>() { return record_accepted<Row>(p, e) == 1; };
    const auto excludes = [&p, &e]<class Row>() { return record_excluded<Row>(p, e); };
    const auto includes = [&p, &e]<class Row>() { return record_included<Row>(p, e); };
    if (!p.or_mode) {
        for (std::size_t k = 0; k < p.active; ++k) {
            if (!filter_categories::with(p.order[k], accepts)) return 0;
        }
        return 1;
    }
    for (std::size_t k = 0; k < p.active; ++k) {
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
    return p.active == 0 ? 1 : passes_categories(p, e);
}

// Records are read a few places ahead of the one being decided, so that
// their cache lines arrive in time.
constexpr int32_t LOOKAHEAD = 16;

[[gnu::always_inline]] inline void prefetch_cache_lines(const log_entry& e,
                                                        const cache_line_list& lines) {
    const char* record = reinterpret_cast<const char*>(&e);
    for (std::size_t k = 0; k < lines.count; ++k) __builtin_prefetch(record + lines.offsets[k]);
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
