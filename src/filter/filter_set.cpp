// The filter set of the run and its operations, each going over the table
// of categories and keeping the match sets beside the lists.
#include "filter/filter_set.h"

#include "filter/filter_categories.h"
#include "filter/match_sets.h"
#include "filter/passing_set.h"

filter_set filters;

namespace {

// Raised by every operation that changes the set; evaluators compare it
// with the value they prepared for.
uint64_t set_version = 0;

void note_change() {
    ++set_version;
}

// Closes the gap at `position` in the list of the category of `Row`,
// keeping the order of the others; a position outside the list changes
// nothing.
template <class Row>
void remove_from(int32_t position) {
    int32_t& count = filters.*Row::count;
    if (position < 0 || position >= count) return;
    auto& list = filters.*Row::list;
    for (int32_t i = position; i + 1 < count; ++i) list[i] = list[i + 1];
    remove_match_set(Row::id, position);
    --count;
    note_change();
}

}  // namespace

template <class Filter>
int32_t append_filter(const Filter& filter) {
    using row = filter_categories::row_of_filter<Filter>;
    int32_t& count = filters.*row::count;
    // The dialogs refuse a full list before they ask for a value.
    if (count < 0 || count >= MAX_FILTERS_PER_TYPE) return count;
    Filter& slot = (filters.*row::list)[count];
    row::store(slot, filter);
    slot.is_exclude = filter.is_exclude != 0 ? 1 : 0;
    // Until it is counted the slot belongs to no list, so a failure here
    // leaves the set as it was.
    reserve_passing_set();
    decide_match_set(slot, count);
    ++count;
    note_change();
    return count;
}

template int32_t append_filter(const status_filter& filter);
template int32_t append_filter(const method_filter& filter);
template int32_t append_filter(const ip_filter& filter);
template int32_t append_filter(const time_filter& filter);
template int32_t append_filter(const user_agent_filter& filter);
template int32_t append_filter(const url_filter& filter);

void remove_filter_at(filter_category category, int32_t position) {
    filter_categories::with(category, [position]<class Row>() { remove_from<Row>(position); });
}

void reset_filters() {
    filter_categories::for_each([]<class Row>() { filters.*Row::count = 0; });
    drop_match_sets();
    release_passing_set();
    filters.mode = FILTER_MODE_AND;
    note_change();
}

void set_filter_mode(int32_t mode) {
    filters.mode = mode == FILTER_MODE_OR ? FILTER_MODE_OR : FILTER_MODE_AND;
    note_change();
}

int32_t filter_count(filter_category category) {
    return filter_categories::with(category, []<class Row>() { return filters.*Row::count; });
}

int32_t total_filter_count() {
    int32_t total = 0;
    filter_categories::for_each([&total]<class Row>() { total += filters.*Row::count; });
    return total;
}

uint64_t filter_set_version() {
    return set_version;
}
