#include "console/console_input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace {

// Every number read_safe_integer yields from `input` until the input ends.
std::vector<int32_t> numbers_of(const std::string& input) {
    std::vector<int32_t> numbers;
    with_console_input(input, [&] {
        try {
            for (;;) numbers.push_back(read_safe_integer());
        } catch (const end_of_input&) {
        }
    });
    return numbers;
}

TEST(read_safe_integer, one_answer_per_line) {
    struct number_case {
        const char* why;
        std::string input;
        std::vector<int32_t> expected;
    };
    const number_case cases[] = {
        {"text after the number is dropped", "3abc\n3 7\n", {3, 3}},
        {"a line without a number at its start", "abc\nx3\n", {NO_NUMBER, NO_NUMBER}},
        {"empty lines are skipped", "\n\n  2  \n", {2}},
        {"signs", "-5\n+6\n-\n", {-5, 6, NO_NUMBER}},
        {"a typed -1 looks like no number", "-1\n", {NO_NUMBER}},
        {"the 32-bit range is the limit", "2147483647\n-2147483648\n", {2147483647, -2147483648}},
        {"beyond the 32-bit range counts as no number",
         "2147483648\n-2147483649\n99999999999999999999999\n",
         {NO_NUMBER, NO_NUMBER, NO_NUMBER}},
        {"a number at the very end of the input", "4", {4}},
        {"a word at the very end of the input ends it", "abc", {}},
    };
    for (const number_case& row : cases) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(numbers_of(row.input), row.expected);
    }
}

TEST(read_token, leaves_the_rest_of_the_line) {
    with_console_input("\n  ABCDEFGHIJKL 2\nnext\n", [] {
        char token[10];
        read_token(token, sizeof token);
        EXPECT_STREQ(token, "ABCDEFGHI");
        EXPECT_EQ(read_safe_integer(), NO_NUMBER) << "the rest of the token answers the next read";
        read_token(token, sizeof token);
        EXPECT_STREQ(token, "next");
        EXPECT_THROW(read_token(token, sizeof token), end_of_input);
    });
}

TEST(clear_input_buffer, stops_at_the_line_end_or_the_end) {
    with_console_input("rest of line\n7\n", [] {
        clear_input_buffer();
        EXPECT_EQ(read_safe_integer(), 7);
        clear_input_buffer();  // at the end: returns at once
        EXPECT_THROW(read_safe_integer(), end_of_input);
    });
}

}  // namespace
