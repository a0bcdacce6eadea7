// The filter set of the run: six bounded lists of filters, one per
// category, the mode that combines them, and the operations that change it.
#ifndef VELDRASK_FILTER_FILTER_SET_H
#define VELDRASK_FILTER_FILTER_SET_H

#include <cstdint>

#include "ingest/log_entry.h"

inline constexpr int32_t MAX_FILTERS_PER_TYPE = 100;
inline constexpr int32_t FILTER_MODE_AND = 0;
inline constexpr int32_t FILTER_MODE_OR = 1;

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
// through the operations below; readers read it directly.
extern filter_set filters;

enum class filter_category { status, method, ip, time, user_agent, url };

// Appends a filter to its category's list, decides it over the whole store
// (its match set), and returns the new count. Requires that list to hold
// fewer than MAX_FILTERS_PER_TYPE filters; text values are copied bounded
// by their field. Throws std::bad_alloc when no memory is left for the
// match set; the filter set is unchanged then. `Filter` is one of the six
// filter types above.
template <class Filter>
int32_t append_filter(const Filter& filter);

// Removes the filter at `position` (0 <= position < count) of a category
// with its match set, keeping the order of the others.
void remove_filter_at(filter_category category, int32_t position);

// Empties all six lists, drops every match set and returns to AND mode.
void reset_filters();

// Sets FILTER_MODE_AND or FILTER_MODE_OR.
void set_filter_mode(int32_t mode);

// The number of filters in one category, and in all six together.
int32_t filter_count(filter_category category);
int32_t total_filter_count();

// Changes whenever the set changes, so evaluators may prepare the set once
// and reuse the preparation until it changes.
uint64_t filter_set_version();

#endif
