#include "filter/category_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(compare_times, orders_from_year_down_to_second) {
    struct row {
        const char* why;
        log_time a;
        log_time b;
        int expected;
    };
    // Fields are {day, month, year, hour, minute, second}.
    const row rows[] = {
        {"a time equals itself", {1, 5, 2023, 12, 30, 15}, {1, 5, 2023, 12, 30, 15}, 0},
        {"a later year outweighs an earlier month",
         {1, 1, 2024, 0, 0, 0},
         {31, 12, 2023, 23, 59, 59},
         1},
        {"the month outweighs the day stored before it",
         {31, 1, 2023, 0, 0, 0},
         {1, 2, 2023, 0, 0, 0},
         -1},
        {"the day outweighs the hour", {2, 5, 2023, 0, 0, 0}, {1, 5, 2023, 23, 0, 0}, 1},
        {"the hour outweighs the minute", {1, 5, 2023, 9, 59, 0}, {1, 5, 2023, 10, 0, 0}, -1},
        {"the minute outweighs the second", {1, 5, 2023, 10, 1, 0}, {1, 5, 2023, 10, 0, 59}, 1},
        {"the second decides last", {1, 5, 2023, 10, 0, 58}, {1, 5, 2023, 10, 0, 59}, -1},
        {"values compared as they stand, no calendar",
         {0, 13, 2023, 25, 61, 61},
         {31, 12, 2023, 0, 0, 0},
         1},
        {"negative values order as integers", {1, 1, -5, 0, 0, 0}, {1, 1, 3, 0, 0, 0}, -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(compare_times(r.a, r.b), r.expected);
        EXPECT_EQ(compare_times(r.b, r.a), -r.expected);
    }
}

// An address field as the parser leaves it: the text, its terminator, and
// bytes of the line after it.
struct address_field_bytes {
    char bytes[ADDRESS_BYTES];
};

address_field_bytes field_holding(const std::string& text) {
    address_field_bytes field;
    std::memset(field.bytes, '7', sizeof field.bytes);
    std::memcpy(field.bytes, text.c_str(), text.size() + 1);
    return field;
}

bool rule_matches(const std::string& filter, const std::string& text) {
    address_rule rule;
    rule.prepare(filter.c_str());
    const address_field_bytes field = field_holding(text);
    return rule.matches(address_rule::judged(field.bytes));
}

// The address is compared whole, a word at a time: at every length around
// the words' edges a change in any place, one byte more or one less, tells.
TEST(address_rule, compares_the_whole_address_at_every_length) {
    for (const std::size_t length : {1, 7, 8, 9, 15, 16, 17, 23, 24, 25, 39, 48, 49}) {
        SCOPED_TRACE("an address of " + std::to_string(length) + " bytes");
        std::string address;
        for (std::size_t k = 0; k < length; ++k) address += "0123456789abcdef:."[k % 18];
        EXPECT_TRUE(rule_matches(address, address));
        for (const std::size_t at : {std::size_t{0}, length / 2, length - 1}) {
            std::string changed = address;
            changed[at] = 'X';
            EXPECT_FALSE(rule_matches(address, changed)) << "changed at " << at;
        }
        EXPECT_FALSE(rule_matches(address, address.substr(0, length - 1)));
        if (length < ADDRESS_BYTES - 1) {
            EXPECT_FALSE(rule_matches(address, address + "7"));
        }
    }
}

}  // namespace
