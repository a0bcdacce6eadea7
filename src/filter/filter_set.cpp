// The filter set of the run and its operations on the data alone.
#include "filter/filter_set.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

#include "ingest/text_field.h"

filter_set filters;

namespace {

// Raised by every operation that changes the set.
uint64_t set_version = 0;

// Every filter appended gets a serial number of its own, which moves with it
// in its list, so that what follows the set knows a filter again after the
// filters before it were removed.
uint64_t last_serial = 0;
uint64_t serials[std::size(FILTER_CATEGORIES)][MAX_FILTERS_PER_TYPE];

uint64_t* serials_of(filter_category category) {
    return serials[static_cast<std::size_t>(category)];
}

void note_change() {
    ++set_version;
}

// The value of a filter copied into its slot, texts bounded by their field.
void copy_value(status_filter& to, const status_filter& from) {
    to.code = from.code;
}
void copy_value(method_filter& to, const method_filter& from) {
    copy_to_field(to.pattern, from.pattern);
}
void copy_value(ip_filter& to, const ip_filter& from) {
    copy_to_field(to.ip_address, from.ip_address);
}
void copy_value(time_filter& to, const time_filter& from) {
    to.start = from.start;
    to.end = from.end;
}
void copy_value(user_agent_filter& to, const user_agent_filter& from) {
    copy_to_field(to.pattern, from.pattern);
}
void copy_value(url_filter& to, const url_filter& from) {
    copy_to_field(to.pattern, from.pattern);
}

template <class Filter>
int32_t append_to(Filter (&list)[MAX_FILTERS_PER_TYPE], int32_t& count, const Filter& filter) {
    // The dialogs refuse a full list before they ask for a value.
    if (count < 0 || count >= MAX_FILTERS_PER_TYPE) return count;
    Filter& slot = list[count];
    copy_value(slot, filter);
    slot.is_exclude = filter.is_exclude != 0 ? 1 : 0;
    serials_of(category_of(filter))[count] = ++last_serial;
    ++count;
    note_change();
    return count;
}

}  // namespace

int32_t append_filter(const status_filter& filter) {
    return append_to(filters.status_filters, filters.status_count, filter);
}
int32_t append_filter(const method_filter& filter) {
    return append_to(filters.method_filters, filters.method_count, filter);
}
int32_t append_filter(const ip_filter& filter) {
    return append_to(filters.ip_filters, filters.ip_count, filter);
}
int32_t append_filter(const time_filter& filter) {
    return append_to(filters.time_filters, filters.time_count, filter);
}
int32_t append_filter(const user_agent_filter& filter) {
    return append_to(filters.user_agent_filters, filters.user_agent_count, filter);
}
int32_t append_filter(const url_filter& filter) {
    return append_to(filters.url_filters, filters.url_count, filter);
}

void remove_filter_at(filter_category category, int32_t position) {
    visit_list(filters, category, [category, position](auto& list, int32_t& count) {
        if (position < 0 || position >= count) return;
        std::copy(list + position + 1, list + count, list + position);
        uint64_t* const serial = serials_of(category);
        std::copy(serial + position + 1, serial + count, serial + position);
        --count;
        note_change();
    });
}

void reset_filters() {
    for (const category_row& row : FILTER_CATEGORIES) {
        visit_list(filters, row.category, [](auto&, int32_t& count) { count = 0; });
    }
    filters.mode = FILTER_MODE_AND;
    note_change();
}

void set_filter_mode(int32_t mode) {
    const bool known = mode == FILTER_MODE_OR || mode == FILTER_MODE_CATEGORY;
    filters.mode = known ? mode : FILTER_MODE_AND;
    note_change();
}

int32_t filter_count(filter_category category) {
    return visit_list(filters, category, [](auto&, int32_t count) { return count; });
}

int32_t total_filter_count() {
    int32_t total = 0;
    for (const category_row& row : FILTER_CATEGORIES) total += filter_count(row.category);
    return total;
}

bool is_exclusion_at(filter_category category, int32_t position) {
    return visit_list(filters, category, [position](const auto& list, int32_t) {
        return list[position].is_exclude != 0;
    });
}

uint64_t filter_serial(filter_category category, int32_t position) {
    return serials_of(category)[position];
}

uint64_t filter_set_version() {
    return set_version;
}
