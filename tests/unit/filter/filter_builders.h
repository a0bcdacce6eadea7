/*
 * Builds one filter of a text category from a text and INCLUDE or EXCLUDE, ready for
 * append_filter. Each builder starts from a zeroed filter and lets put_text fill the text field.
 */
#ifndef VELDRASK_TESTS_UNIT_FILTER_FILTER_BUILDERS_H
#define VELDRASK_TESTS_UNIT_FILTER_FILTER_BUILDERS_H

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "filter/filter_set.h"

// Filters as the dialogs build them, for the filter tests.

inline constexpr int32_t INCLUDE = 0;
// INCLUDE and EXCLUDE are the values stored in `is_exclude`.
inline constexpr int32_t EXCLUDE = 1;

// `text` cut to the field and terminated.
template <std::size_t N>
void put_text(char (&field)[N], std::string_view text) {
    // One byte is kept for the terminator: a field of 16 holds at most 15 bytes of text, and the
    // rest is cut without notice.
    const std::size_t length = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), length);
    field[length] = '\0';
}

// The {} zeroes the filter, so the bytes behind the pattern's terminator are zero too.
inline method_filter method_rule(std::string_view pattern, int32_t is_exclude) {
    method_filter filter{};
    put_text(filter.pattern, pattern);
    filter.is_exclude = is_exclude;
    return filter;
}

// Takes a whole address, not a part to search for.
inline ip_filter ip_rule(std::string_view address, int32_t is_exclude) {
    ip_filter filter{};
    put_text(filter.ip_address, address);
    filter.is_exclude = is_exclude;
    return filter;
}

inline user_agent_filter user_agent_rule(std::string_view pattern, int32_t is_exclude) {
    user_agent_filter filter{};
    put_text(filter.pattern, pattern);
    filter.is_exclude = is_exclude;
    return filter;
}

// A pattern meant to be long must fit the field, or the filter searches for its beginning only.
inline url_filter url_rule(std::string_view pattern, int32_t is_exclude) {
    url_filter filter{};
    put_text(filter.pattern, pattern);
    filter.is_exclude = is_exclude;
    return filter;
}

#endif
