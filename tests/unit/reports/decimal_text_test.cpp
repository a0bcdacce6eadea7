/*
 * Compares `put_decimal` with `snprintf` for numbers on both sides of zero, from the smallest to
 * the largest 64-bit value, each in four minimum widths.
 */
#include "reports/decimal_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <string>

TEST(put_decimal, writes_what_the_format_writes) {
    // Widths wider, as wide and narrower than the number, with and without
    // a sign, against printf's own "%0*lld".
    const int64_t values[] = {std::numeric_limits<int64_t>::min(),
                              -5368709120,
                              std::numeric_limits<int32_t>::min(),
                              -1000000000,
                              -10,
                              -9,
                              -1,
                              0,
                              1,
                              9,
                              10,
                              99,
                              100,
                              1000000000,
                              std::numeric_limits<int32_t>::max(),
                              5368709120,
                              std::numeric_limits<int64_t>::max()};
    for (int64_t value : values) {
        // The sign counts towards the width: -9 in width 4 is "-009". A number longer than its
        // width is written whole, so -10 in width 2 stays "-10".
        for (int width : {1, 2, 4, 12}) {
            SCOPED_TRACE(std::to_string(value) + " in width " + std::to_string(width));
            char expected[32];
            std::snprintf(expected, sizeof expected, "%0*lld", width,
                          static_cast<long long>(value));
            char written[32];
            // The returned pointer marks the end of the digits, and the string is built from that
            // range, so no terminator is expected in `written`.
            char* end = put_decimal(written, value, width);
            EXPECT_EQ(std::string(written, end), expected);
        }
    }
}
