#include "filter/category_rules.h"

#include <gtest/gtest.h>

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

}  // namespace
