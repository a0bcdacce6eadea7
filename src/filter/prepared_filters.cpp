// Preparing the filter set: its rules, its trial order and the cache lines
// to fetch; and the category predicates over plain values.
#include "filter/prepared_filters.h"

#include <algorithm>

#include "filter/passing_entries.h"
#include "filter/text_search.h"

namespace {

prepared_filters prepared;

// Turns the filters of the category of `Row` into its rules.
template <class Row>
void prepare_rules(rule_list<Row>& rules) {
    rules.exclusion_count = 0;
    rules.inclusion_count = 0;
    const int32_t used = std::clamp(filters.*Row::count, int32_t{0}, MAX_FILTERS_PER_TYPE);
    for (int32_t k = 0; k < used; ++k) {
        const typename Row::filter& filter = (filters.*Row::list)[k];
        typename Row::rule& rule = filter.is_exclude != 0
                                       ? rules.exclusions[rules.exclusion_count++]
                                       : rules.inclusions[rules.inclusion_count++];
        Row::prepare(filter, rule);
    }
}

void prepare_all_rules() {
    filter_categories::for_each(
        []<class Row>() { prepare_rules(std::get<rule_list<Row>>(prepared.rules)); });
}

// Puts the category of `Row` next in the trial order, and the cache lines
// it reads with those of its place.
template <class Row>
void try_next() {
    cache_line_list& lines =
        prepared.active == 0 ? prepared.first_cache_lines : prepared.other_cache_lines;
    for_each_cache_line(Row::part,
                        [&lines](std::size_t offset) { lines.offsets[lines.count++] = offset; });
    prepared.order[prepared.active++] = Row::id;
}

// Only categories holding filters are tried, cheapest first within each
// group. Those that can settle a record alone go first: in AND mode a
// category with inclusions (it rejects most records), in OR mode one with
// exclusions (a match rejects the record, while a matching inclusion still
// waits for the exclusions of the others).
void prepare_order() {
    prepared.active = 0;
    prepared.any_inclusion = false;
    prepared.first_cache_lines.count = 0;
    prepared.other_cache_lines.count = 0;
    filter_categories::for_each([]<class Row>() {
        if (rules_of<Row>(prepared).inclusion_count > 0) prepared.any_inclusion = true;
    });
    for (const bool settles_early : {true, false}) {
        filter_categories::for_each([settles_early]<class Row>() {
            const rule_list<Row>& list = rules_of<Row>(prepared);
            const bool settles =
                prepared.or_mode ? list.exclusion_count > 0 : list.inclusion_count > 0;
            if (list.exclusion_count + list.inclusion_count > 0 && settles == settles_early) {
                try_next<Row>();
            }
        });
    }
}

// The category of `Id` on a plain value.
template <filter_category Id, class Judged>
int value_accepted(const Judged& judged) {
    return category_accepts<filter_categories::row<Id>>(current_preparation(), judged);
}

}  // namespace

const prepared_filters& current_preparation() {
    const uint64_t version = filter_set_version();
    if (prepared.ready && prepared.version == version) return prepared;
    prepared.version = version;
    prepared.or_mode = filters.mode == FILTER_MODE_OR;
    prepare_all_rules();
    prepare_order();
    prepared.ready = true;
    return prepared;
}

int status_code_matches(int32_t status_code) {
    return value_accepted<filter_category::status>(status_code);
}

int method_matches(const char* method) {
    return value_accepted<filter_category::method>(bounded_text(method));
}

int ip_address_matches(const char* ip_address) {
    return value_accepted<filter_category::ip>(ip_address);
}

int time_matches(log_time time) {
    return value_accepted<filter_category::time>(time);
}

int user_agent_matches(const char* user_agent) {
    return value_accepted<filter_category::user_agent>(bounded_text(user_agent));
}

int url_matches(const char* url_path) {
    return value_accepted<filter_category::url>(bounded_text(url_path));
}
