// The filter set of the run: six bounded lists of filters, one per
// category, the mode that combines them, and the operations that change it.
#ifndef VELDRASK_FILTER_FILTER_SET_H
#define VELDRASK_FILTER_FILTER_SET_H

#include <cstdint>

#include "filter/filter_categories.h"
#include "ingest/log_entry.h"

inline constexpr int32_t MAX_FILTERS_PER_TYPE = 100;
inline constexpr int32_t FILTER_MODE_AND = 0;
inline constexpr int32_t FILTER_MODE_OR = 1;
// OR within a category, AND between the categories that hold inclusions.
inline constexpr int32_t FILTER_MODE_CATEGORY = 2;

// Each filter ends with is_exclude: 1 for an exclusion, 0 for an inclusion.
struct status_filter {
    int32_t code;
    int32_t is_exclude;
};
struct method_filter {
    char pattern[10];
    int32_t is_exclude;
};
struct ip_filter {
    char ip_address[50];
    int32_t is_exclude;
};
struct time_filter {
    log_time start;  // both ends belong to the range
    log_time end;
    int32_t is_exclude;
};
struct user_agent_filter {
    char pattern[256];
    int32_t is_exclude;
};
struct url_filter {
    char pattern[1024];
    int32_t is_exclude;
};

// Six bounded lists in storage and evaluation order, and the mode that
// combines inclusions within a category and the categories themselves.
struct filter_set {
    status_filter status_filters[MAX_FILTERS_PER_TYPE];
    int32_t status_count;
    method_filter method_filters[MAX_FILTERS_PER_TYPE];
    int32_t method_count;
    ip_filter ip_filters[MAX_FILTERS_PER_TYPE];
    int32_t ip_count;
    time_filter time_filters[MAX_FILTERS_PER_TYPE];
    int32_t time_count;
    user_agent_filter user_agent_filters[MAX_FILTERS_PER_TYPE];
    int32_t user_agent_count;
    url_filter url_filters[MAX_FILTERS_PER_TYPE];
    int32_t url_count;
    int32_t mode;
};

// The one filter set of the run: empty, AND mode at start. Written only
// through the operations below, which call nothing else; readers read it
// directly.
extern filter_set filters;

// The category of each type of filter.
constexpr filter_category category_of(const status_filter&) {
    return filter_category::status;
}
constexpr filter_category category_of(const method_filter&) {
    return filter_category::method;
}
constexpr filter_category category_of(const ip_filter&) {
    return filter_category::ip;
}
constexpr filter_category category_of(const time_filter&) {
    return filter_category::time;
}
constexpr filter_category category_of(const user_agent_filter&) {
    return filter_category::user_agent;
}
constexpr filter_category category_of(const url_filter&) {
    return filter_category::url;
}

// Appends a filter to its category's list and returns the new count; a full
// list (MAX_FILTERS_PER_TYPE) is left as it is. Text values are copied
// bounded by their field and always terminated. Decides nothing: the
// filters' followers notice the change by filter_set_version.
int32_t append_filter(const status_filter& filter);
int32_t append_filter(const method_filter& filter);
int32_t append_filter(const ip_filter& filter);
int32_t append_filter(const time_filter& filter);
int32_t append_filter(const user_agent_filter& filter);
int32_t append_filter(const url_filter& filter);

// Removes the filter at `position` (0 <= position < count) of a category,
// keeping the order of the others; a position outside the list changes
// nothing.
void remove_filter_at(filter_category category, int32_t position);

// Empties all six lists and returns to AND mode.
void reset_filters();

// Sets FILTER_MODE_AND, FILTER_MODE_OR or FILTER_MODE_CATEGORY; any other
// value sets AND.
void set_filter_mode(int32_t mode);

// The number of filters in one category, and in all six together.
int32_t filter_count(filter_category category);
int32_t total_filter_count();

// Whether the filter at `position` of `category` is an exclusion.
bool is_exclusion_at(filter_category category, int32_t position);

// The serial number of the filter at `position` of `category`: its own in
// the run, never given to another filter, and moving with it in its list.
uint64_t filter_serial(filter_category category, int32_t position);

// Changes whenever the set changes, so that what is derived from the set
// can tell whether it is still current.
uint64_t filter_set_version();

// Calls visit(list, count) with the list of `category` in `set` and its
// count, and returns what it returns: the one dispatch from a category to
// its list. `set` is `filters` or a copy of it.
template <class Set, class Visit>
decltype(auto) visit_list(Set& set, filter_category category, Visit&& visit) {
    switch (category) {
        case filter_category::status:
            return visit(set.status_filters, set.status_count);
        case filter_category::method:
            return visit(set.method_filters, set.method_count);
        case filter_category::ip:
            return visit(set.ip_filters, set.ip_count);
        case filter_category::time:
            return visit(set.time_filters, set.time_count);
        case filter_category::user_agent:
            return visit(set.user_agent_filters, set.user_agent_count);
        case filter_category::url:
            break;
    }
    return visit(set.url_filters, set.url_count);
}

#endif
