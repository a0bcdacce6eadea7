#ifndef VELDRASK_TESTS_UNIT_FILTER_BUILDERS_H
#define VELDRASK_TESTS_UNIT_FILTER_BUILDERS_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "filter/filter_set.h"

// Filters as the dialogs build them, for the tests.

inline constexpr int32_t INCLUDE = 0;
inline constexpr int32_t EXCLUDE = 1;

// `text` cut to the field and terminated.
template <std::size_t N>
void put_text(char (&field)[N], std::string_view text) {
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// A filter of a text kind with `text` in its field `Field`.
template <class Filter, auto Field>
Filter text_rule(std::string_view text, int32_t is_exclude) {
    Filter filter{};
    put_text(filter.*Field, text);
    filter.is_exclude = is_exclude;
    return filter;
}

inline method_filter method_rule(std::string_view pattern, int32_t is_exclude) {
    return text_rule<method_filter, &method_filter::pattern>(pattern, is_exclude);
}
inline ip_filter ip_rule(std::string_view address, int32_t is_exclude) {
    return text_rule<ip_filter, &ip_filter::ip_address>(address, is_exclude);
}
inline user_agent_filter user_agent_rule(std::string_view pattern, int32_t is_exclude) {
    return text_rule<user_agent_filter, &user_agent_filter::pattern>(pattern, is_exclude);
}
inline url_filter url_rule(std::string_view pattern, int32_t is_exclude) {
    return text_rule<url_filter, &url_filter::pattern>(pattern, is_exclude);
}

#endif
