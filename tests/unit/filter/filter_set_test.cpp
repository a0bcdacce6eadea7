/*
 * These tests change the filter set through its free functions, then check the returned counts and
 * read the global `filters` directly. That object is shared state: what one call stores is still
 * there for the next, so the order of calls within a test matters. Tests that compare counts or
 * positions need an empty set at their start, and the one that loops over rows resets it for each
 * row. The comparisons cover text bounds, order after a removal, the mode and the version number.
 */
#include "filter/filter_set.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filter_builders.h"
#include "test_support.h"

namespace {

using filter_set_test = veldrask_test;

// The status codes and flags at positions 0 to count - 1.
std::vector<status_filter> stored_status_filters() {
    // Pointers do not convert to `status_filter`, so the braces pick the iterator-range
    // constructor. The result is a copy, and it is empty when the count is 0.
    return {filters.status_filters, filters.status_filters + filters.status_count};
}

bool same_filters(const std::vector<status_filter>& a, const std::vector<status_filter>& b) {
    // With both ends given, lists of different length compare unequal, so a count that failed to
    // shrink is caught and neither list is read past its end.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const status_filter& x, const status_filter& y) {
                          return x.code == y.code && x.is_exclude == y.is_exclude;
                      });
}

TEST_F(filter_set_test, append_returns_the_new_count_and_the_lists_are_independent) {
    for (int32_t k = 0; k < MAX_FILTERS_PER_TYPE; ++k) {
        // Codes equal positions and odd codes are exclusions, so a misplaced entry shows. Position
        // 99 must hold code 99 with flag 99 % 2 = 1.
        ASSERT_EQ(append_filter(status_filter{k, k % 2}), k + 1);
    }
    EXPECT_EQ(filters.status_filters[99].code, 99);
    EXPECT_EQ(filters.status_filters[99].is_exclude, 1);
    EXPECT_EQ(filter_count(filter_category::status), MAX_FILTERS_PER_TYPE);

    // A full status list leaves room in every other list.
    EXPECT_EQ(append_filter(ip_rule("10.0.0.1", INCLUDE)), 1);
    EXPECT_EQ(append_filter(time_filter{{1, 5, 2023, 0, 0, 0}, {2, 5, 2023, 0, 0, 0}, EXCLUDE}), 1);
    EXPECT_EQ(filters.time_filters[0].end.day, 2);
    EXPECT_EQ(filter_count(filter_category::ip), 1);
    EXPECT_EQ(filter_count(filter_category::method), 0);
    // The full status list plus one address and one time range.
    EXPECT_EQ(total_filter_count(), MAX_FILTERS_PER_TYPE + 2);
}

// A source text that fills its whole field without a terminator is stored
// cut to one byte less than the field, and always terminated.
template <class Filter, std::size_t N>
void expect_bounded_copy(char (Filter::*field)[N], const Filter& stored, filter_category category) {
    SCOPED_TRACE(N);
    Filter source{};
    std::memset(source.*field, 'X', N);
    source.is_exclude = EXCLUDE;
    // The count must be 1, so the list of this category has to be empty before the call. `stored`
    // refers into the global list and therefore shows the entry appended here.
    ASSERT_EQ(append_filter(source), 1);
    EXPECT_EQ(std::string(stored.*field), std::string(N - 1, 'X'));
    EXPECT_EQ(stored.is_exclude, 1);
    EXPECT_EQ(filter_count(category), 1);
}

TEST_F(filter_set_test, append_copies_texts_bounded_by_their_field) {
    expect_bounded_copy(&method_filter::pattern, filters.method_filters[0],
                        filter_category::method);
    expect_bounded_copy(&ip_filter::ip_address, filters.ip_filters[0], filter_category::ip);
    expect_bounded_copy(&user_agent_filter::pattern, filters.user_agent_filters[0],
                        filter_category::user_agent);
    expect_bounded_copy(&url_filter::pattern, filters.url_filters[0], filter_category::url);

    // Texts are stored as typed, case included.
    append_filter(user_agent_rule("GoogleBot", INCLUDE));
    // Position 0 still holds the run of X from the bounded copy above.
    EXPECT_STREQ(filters.user_agent_filters[1].pattern, "GoogleBot");
    EXPECT_EQ(filters.user_agent_filters[1].is_exclude, 0);
}

TEST_F(filter_set_test, remove_closes_the_gap_and_keeps_the_order) {
    const std::vector<status_filter> three = {{200, INCLUDE}, {404, EXCLUDE}, {500, INCLUDE}};
    struct row {
        const char* why;
        int32_t position;
        std::vector<status_filter> left;
    };
    const row rows[] = {
        {"the first: the others move down one place, flags with them",
         0,
         {{404, EXCLUDE}, {500, INCLUDE}}},
        {"the middle one", 1, {{200, INCLUDE}, {500, INCLUDE}}},
        {"the last: the first two stay where they were", 2, {{200, INCLUDE}, {404, EXCLUDE}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        // The previous row left its filters and OR mode behind. The reset must come before the
        // mode is set, because it returns the mode to AND.
        reset_filters();
        for (const status_filter& f : three) append_filter(f);
        // A filter of another kind and a mode other than the default reveal a removal that reaches
        // beyond the status list.
        append_filter(url_rule("/admin", INCLUDE));
        set_filter_mode(FILTER_MODE_OR);

        remove_filter_at(filter_category::status, r.position);

        EXPECT_TRUE(same_filters(stored_status_filters(), r.left));
        EXPECT_EQ(filter_count(filter_category::url), 1);
        EXPECT_STREQ(filters.url_filters[0].pattern, "/admin");
        EXPECT_EQ(filters.mode, FILTER_MODE_OR);
    }
}

TEST_F(filter_set_test, only_reset_and_set_mode_change_the_mode) {
    set_filter_mode(FILTER_MODE_OR);
    append_filter(status_filter{404, INCLUDE});
    append_filter(ip_rule("10.0.0.1", EXCLUDE));
    remove_filter_at(filter_category::ip, 0);
    remove_filter_at(filter_category::status, 0);
    // An empty set reached by removals keeps OR; only the count is back to 0.
    EXPECT_EQ(total_filter_count(), 0);
    EXPECT_EQ(filters.mode, FILTER_MODE_OR);

    append_filter(status_filter{500, INCLUDE});
    append_filter(method_rule("GET", INCLUDE));
    reset_filters();
    EXPECT_EQ(total_filter_count(), 0);
    EXPECT_EQ(filters.mode, FILTER_MODE_AND);

    // After a reset the next filter lands at position 0 and none of the old ones shows.
    EXPECT_EQ(append_filter(status_filter{301, EXCLUDE}), 1);
    EXPECT_TRUE(same_filters(stored_status_filters(), {{301, EXCLUDE}}));
    EXPECT_EQ(filter_count(filter_category::method), 0);
}

TEST_F(filter_set_test, every_change_moves_the_version) {
    // The rows run in order on one set. This filter and the 500 appended by the first row give the
    // removal something at position 0, and OR must precede AND for both switches to be real
    // changes.
    append_filter(status_filter{404, INCLUDE});
    struct row {
        const char* why;
        std::function<void()> change;
    };
    const row rows[] = {
        {"append a status",
         [] {
             append_filter(status_filter{500, INCLUDE});
         }},
        {"append a method", [] { append_filter(method_rule("GET", INCLUDE)); }},
        {"append an address", [] { append_filter(ip_rule("10.0.0.1", EXCLUDE)); }},
        {"append a range",
         [] {
             append_filter(time_filter{{}, {}, INCLUDE});
         }},
        {"append a user agent", [] { append_filter(user_agent_rule("bot", EXCLUDE)); }},
        {"append a URL", [] { append_filter(url_rule("/a", INCLUDE)); }},
        {"remove", [] { remove_filter_at(filter_category::status, 0); }},
        {"switch to OR", [] { set_filter_mode(FILTER_MODE_OR); }},
        {"switch back to AND", [] { set_filter_mode(FILTER_MODE_AND); }},
        {"reset", [] { reset_filters(); }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        const uint64_t before = filter_set_version();
        r.change();
        // Only a difference is required, not a step of one.
        EXPECT_NE(filter_set_version(), before);
    }
}

}  // namespace
