// The table of the filter categories, one row each: its list in the filter
// set, the value its filters hold, the rule a filter becomes, the record
// field that rule judges and the part of a record judging it reads; and the
// one dispatch from a category to its row. Everything that goes over the
// categories (the set's operations, the preparation, the filter walk) goes
// over this table, so a new category is a row here beside its list in
// filter_set and its name in filter_category.
#ifndef VELDRASK_FILTER_FILTER_CATEGORIES_H
#define VELDRASK_FILTER_FILTER_CATEGORIES_H

#include <cstddef>
#include <tuple>
#include <type_traits>

#include "filter/category_rules.h"
#include "filter/filter_set.h"
#include "filter/passing_entries.h"
#include "filter/record_texts.h"
#include "ingest/log_entry.h"
#include "ingest/text_field.h"

// The members of a filter that make its value, in the order its rule's
// `prepare` takes them.
template <auto... Members>
struct filter_value {};

// Copies one member of a filter's value; a text bounded by its field.
template <class Value>
void copy_filter_value(Value& to, const Value& from) {
    to = from;
}
template <std::size_t N>
void copy_filter_value(char (&to)[N], const char (&from)[N]) {
    copy_to_field(to, from);
}

// The filter type of a list member of filter_set.
template <class List>
struct list_element;
template <class Filter, std::size_t N>
struct list_element<Filter (filter_set::*)[N]> {
    using type = Filter;
};

// One category: `List` and `Count` its members of filter_set, `Value` the
// filter_value its rules are prepared from, `Rule` the kind of rule, `Field`
// what of a record it judges (a member of log_entry, or a function that
// reads a text of a record), and `Part` the bytes of a record that judging
// reads in a usual record.
template <filter_category Id, auto List, auto Count, class Value, class Rule, auto Field,
          record_part Part>
struct category_row;

template <filter_category Id, auto List, auto Count, auto... Values, class Rule, auto Field,
          record_part Part>
struct category_row<Id, List, Count, filter_value<Values...>, Rule, Field, Part> {
    using filter = typename list_element<decltype(List)>::type;
    using rule = Rule;
    static constexpr filter_category id = Id;
    static constexpr auto list = List;
    static constexpr auto count = Count;
    static constexpr record_part part = Part;

    // Copies the value of `from` into `to`, texts bounded by their fields.
    static void store(filter& to, const filter& from) {
        (copy_filter_value(to.*Values, from.*Values), ...);
    }
    // Makes `to` the rule of filter `from`.
    static void prepare(const filter& from, rule& to) { to.prepare(from.*Values...); }
    // What the rule judges in record `e`.
    static auto judged_in(const log_entry& e) {
        if constexpr (std::is_member_object_pointer_v<decltype(Field)>) {
            return rule::judged(e.*Field);
        } else {
            return rule::judged(Field(e));
        }
    }
};

// The position of the row of category `Id` among `Rows`, or their number
// when none has it.
template <filter_category Id, class... Rows>
constexpr std::size_t index_of_category() {
    std::size_t index = 0;
    (void)((Rows::id == Id || (++index, false)) || ...);
    return index;
}

// The position of the row whose filters are of type `Filter`, or the number
// of rows when none has it.
template <class Filter, class... Rows>
constexpr std::size_t index_of_filter() {
    std::size_t index = 0;
    (void)((std::is_same_v<Filter, typename Rows::filter> || (++index, false)) || ...);
    return index;
}

// Whether no two rows name the same category.
template <class... Rows>
constexpr bool categories_distinct() {
    const filter_category ids[] = {Rows::id...};
    for (std::size_t i = 0; i < sizeof...(Rows); ++i) {
        for (std::size_t j = i + 1; j < sizeof...(Rows); ++j) {
            if (ids[i] == ids[j]) return false;
        }
    }
    return true;
}

// The rows, and the ways over them.
template <class... Rows>
struct category_table {
    static_assert(categories_distinct<Rows...>(), "a category has one row");

    static constexpr std::size_t size = sizeof...(Rows);
    // Offsets whose cache lines hold the parts of all categories together.
    static constexpr std::size_t cache_lines = (cache_line_count(Rows::part) + ...);

    // One Of<Row> for each row.
    template <template <class> class Of>
    using each = std::tuple<Of<Rows>...>;

    // The row of category `Id`; a category without a row does not compile.
    template <filter_category Id>
    using row = std::tuple_element_t<index_of_category<Id, Rows...>(), std::tuple<Rows...>>;

    // The row whose filters are of type `Filter`; no other type compiles.
    template <class Filter>
    using row_of_filter =
        std::tuple_element_t<index_of_filter<Filter, Rows...>(), std::tuple<Rows...>>;

    // Calls visit.template operator()<Row>() for every row, in table order.
    template <class Visit>
    static void for_each(Visit visit) {
        (visit.template operator()<Rows>(), ...);
    }

    // Calls visit.template operator()<Rows...>() with all rows at once.
    template <class Visit>
    static void with_all(Visit visit) {
        visit.template operator()<Rows...>();
    }

    // Returns visit.template operator()<Row>() for the row of `category`:
    // the one dispatch from a category to its row. A value that names no
    // category calls nothing and returns the value-initialised result.
    template <class Visit>
    static auto with(filter_category category, Visit visit) {
        using first = std::tuple_element_t<0, std::tuple<Rows...>>;
        using result = decltype(visit.template operator()<first>());
        if constexpr (std::is_void_v<result>) {
            (void)((category == Rows::id && (visit.template operator()<Rows>(), true)) || ...);
        } else {
            result found{};
            (void)((category == Rows::id && ((found = visit.template operator()<Rows>()), true)) ||
                   ...);
            return found;
        }
    }
};

// The longest pattern a text filter holds.
template <class Filter>
inline constexpr std::size_t PATTERN_LONGEST = sizeof(Filter::pattern) - 1;

// The categories. Rows stand in the order of the cost of judging, cheapest
// first (one integer, six integers, a short text, then searches), which is
// where the trial order starts from.
using filter_categories = category_table<
    category_row<filter_category::status, &filter_set::status_filters, &filter_set::status_count,
                 filter_value<&status_filter::code>, code_rule, &log_entry::status_code,
                 STATUS_PART>,
    category_row<filter_category::time, &filter_set::time_filters, &filter_set::time_count,
                 filter_value<&time_filter::start, &time_filter::end>, range_rule, &log_entry::time,
                 TIME_PART>,
    category_row<filter_category::ip, &filter_set::ip_filters, &filter_set::ip_count,
                 filter_value<&ip_filter::ip_address>, address_rule, &log_entry::ip_address,
                 ADDRESS_PART>,
    category_row<filter_category::method, &filter_set::method_filters, &filter_set::method_count,
                 filter_value<&method_filter::pattern>,
                 pattern_rule<PATTERN_LONGEST<method_filter>>, &log_entry::method, METHOD_PART>,
    category_row<filter_category::user_agent, &filter_set::user_agent_filters,
                 &filter_set::user_agent_count, filter_value<&user_agent_filter::pattern>,
                 pattern_rule<PATTERN_LONGEST<user_agent_filter>>, user_agent_text,
                 USER_AGENT_PART>,
    category_row<filter_category::url, &filter_set::url_filters, &filter_set::url_count,
                 filter_value<&url_filter::pattern>, pattern_rule<PATTERN_LONGEST<url_filter>>,
                 url_path_text, URL_PART>>;

#endif
