// The decision of one record against the prepared filter set: the
// reference every faster way of deciding records is checked against.
#include "filter/filter_eval.h"

#include <cstddef>

#include "filter/prepared_filters.h"
#include "ingest/log_store.h"

namespace {

// The verdict of the category of `Row` on record `e`: 1 or 0.
template <class Row>
int record_accepted(const prepared_filters& p, const log_entry& e) {
    return category_accepts<Row>(p, Row::judged(e));
}

// Whether the record passes the categories that hold filters, tried in
// their trial order: AND mode needs all of them to accept, OR mode one.
// Requires p.active > 0.
int passes_categories(const prepared_filters& p, const log_entry& e) {
    for (std::size_t k = 0; k < p.active; ++k) {
        const int accepted = filter_categories::with(
            p.order[k], [&p, &e]<class Row>() { return record_accepted<Row>(p, e); });
        if (accepted == static_cast<int>(p.or_mode)) return accepted;
    }
    return p.or_mode ? 0 : 1;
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
