// The filter set prepared for judging records: each category's filters
// turned into rules, exclusions and inclusions apart; the categories that
// hold filters in the order they are tried; and the cache lines of a record
// that they read. passes_filter judges record after record by it, so the
// set is prepared once per change and the preparation reused until the
// next. Judging is free of side effects, so the order in which filters and
// categories are tried cannot change any result.
#ifndef VELDRASK_FILTER_PREPARED_FILTERS_H
#define VELDRASK_FILTER_PREPARED_FILTERS_H

#include <cstddef>
#include <cstdint>
#include <tuple>

#include "filter/filter_categories.h"
#include "filter/filter_set.h"
#include "ingest/log_entry.h"

// One category's rules, exclusions and inclusions apart, each in the order
// of its list.
template <class Row>
struct rule_list {
    int32_t exclusion_count;
    int32_t inclusion_count;
    typename Row::rule exclusions[MAX_FILTERS_PER_TYPE];
    typename Row::rule inclusions[MAX_FILTERS_PER_TYPE];
};

// Offsets in a record of bytes whose cache lines are fetched ahead.
struct cache_line_list {
    std::size_t offsets[filter_categories::cache_lines];
    std::size_t count;
};

struct prepared_filters {
    bool ready;
    uint64_t version;  // of the set it was made from
    bool or_mode;
    bool any_inclusion;  // some category holds an inclusion
    filter_categories::each<rule_list> rules;
    filter_category
        order[filter_categories::size];  // the categories holding filters, in trial order
    std::size_t active;                  // entries used in `order`
    cache_line_list first_cache_lines;   // read by order[0]
    cache_line_list other_cache_lines;   // read by the others
};

// The preparation of the filter set as it is now; prepares the set again
// only when it changed since the last call.
const prepared_filters& current_preparation();

// The rules of the category of `Row`.
template <class Row>
const rule_list<Row>& rules_of(const prepared_filters& p) {
    return std::get<rule_list<Row>>(p.rules);
}

// Whether one of the first `count` of `rules` matches `judged`.
template <class Rule, class Judged>
bool any_matches(const Rule* rules, int32_t count, const Judged& judged) {
    for (int32_t k = 0; k < count; ++k) {
        if (rules[k].matches(judged)) return true;
    }
    return false;
}

// Whether an exclusion, or an inclusion, of the category of `Row` matches
// `judged` (what its rule judges, taken from a record field or a plain
// value).
template <class Row, class Judged>
bool excluded_by(const prepared_filters& p, const Judged& judged) {
    const rule_list<Row>& list = rules_of<Row>(p);
    return any_matches(list.exclusions, list.exclusion_count, judged);
}
template <class Row, class Judged>
bool included_by(const prepared_filters& p, const Judged& judged) {
    const rule_list<Row>& list = rules_of<Row>(p);
    return any_matches(list.inclusions, list.inclusion_count, judged);
}

// 1 when the category of `Row` accepts `judged`, else 0: no exclusion
// matches it and its inclusions match as the mode asks, all of them in AND
// mode, one in OR mode. A category without inclusions asks for no match.
template <class Row, class Judged>
int category_accepts(const prepared_filters& p, const Judged& judged) {
    if (excluded_by<Row>(p, judged)) return 0;
    const rule_list<Row>& list = rules_of<Row>(p);
    if (list.inclusion_count == 0) return 1;
    if (p.or_mode) return included_by<Row>(p, judged) ? 1 : 0;
    for (int32_t k = 0; k < list.inclusion_count; ++k) {
        if (!list.inclusions[k].matches(judged)) return 0;
    }
    return 1;
}

// Whether one category of the filter set accepts a plain value instead of
// a record field: 1 or 0. A text takes part whole.
int status_code_matches(int32_t status_code);
int method_matches(const char* method);
int ip_address_matches(const char* ip_address);
int time_matches(log_time time);
int user_agent_matches(const char* user_agent);
int url_matches(const char* url_path);

#endif
