// The six categories of filters, and the table of them that everything
// going over all categories walks: the set's operations, the deciding of
// match sets and the combining of them. The rule of each category, and the
// record field it judges, stand in match_sets.cpp in one switch.
#ifndef VELDRASK_FILTER_FILTER_CATEGORIES_H
#define VELDRASK_FILTER_FILTER_CATEGORIES_H

#include "ingest/record_parts.h"

enum class filter_category { status, method, ip, time, user_agent, url };

// One category: which it is, and the bytes of a usual record that judging
// it reads, which a walk over the store fetches ahead.
struct category_row {
    filter_category category;
    record_part judged;
};

// Cheapest to judge first (one integer, six integers, a short text, then
// the searches), the order in which a walk over the store judges them.
inline constexpr category_row FILTER_CATEGORIES[] = {
    {filter_category::status, STATUS_PART},          // the code, compared whole
    {filter_category::time, TIME_PART},              // a range that holds both its ends
    {filter_category::ip, ADDRESS_PART},             // the address, compared whole, case and all
    {filter_category::method, METHOD_PART},          // a substring, ASCII letters without case
    {filter_category::user_agent, USER_AGENT_PART},  // the same, in the whole text
    {filter_category::url, URL_PART},                // the same, in the whole text
};

#endif
