/*
 * Feeds typed input to the console readers and compares the answers they give, including what each
 * read leaves for the next one. numbers_of and tokens_of call a reader again and again until
 * end_of_input is thrown, so a table row states the whole sequence of answers for its input. The
 * last two tests call the functions in a fixed order on one input instead, to show where each of
 * them stops.
 */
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
            // The loop has no other way out than end_of_input; the numbers gathered before the
            // throw are kept and returned.
            for (;;) numbers.push_back(read_safe_integer());
        } catch (const end_of_input&) {
        }
    });
    return numbers;
}

// A number uses up its whole line: "3 7" answers 3 and the 7 is never seen. The end of the input
// matters too, as "4" without a line end still answers while "abc" without one gives no answer at
// all, not even NO_NUMBER.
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

// Every answer read_token yields from `input` with a field of `size` bytes,
// until the input ends; "<none>" for an answer refused.
std::vector<std::string> tokens_of(const std::string& input, std::size_t size) {
    std::vector<std::string> tokens;
    with_console_input(input, [&] {
        // The buffer has exactly the size that read_token is told, the terminating zero included.
        std::vector<char> token(size);
        try {
            for (;;) {
                const bool read = read_token(token.data(), size);
                // The buffer is read only after a success, and its text is copied into a string
                // before the next read overwrites it.
                tokens.emplace_back(read ? token.data() : "<none>");
            }
        } catch (const end_of_input&) {
        }
    });
    return tokens;
}

// Shared by the two table tests of read_token. The field size is not part of a row but stands in
// each test's loop, so the expected cuts must be counted against that size.
struct token_case {
    const char* why;
    std::string input;
    std::vector<std::string> expected;
};

TEST(read_token, one_answer_per_token_an_over_long_one_cut_to_its_field) {
    const token_case cases[] = {
        {"white space and empty lines before a token are skipped",
         "\n  \tGET 2\nnext\n",
         {"GET", "2", "next"}},
        {"a token that fills the field exactly", "ABCDEFGHI 2\n", {"ABCDEFGHI", "2"}},
        {"the rest of a longer token is dropped, the next token answers",
         "ABCDEFGHIJKL 2\n",
         {"ABCDEFGHI", "2"}},
        {"the dropped rest ends at a line end", "ABCDEFGHIJKL\n2\n", {"ABCDEFGHI", "2"}},
        {"the dropped rest ends at a tab", "ABCDEFGHIJ\t2\n", {"ABCDEFGHI", "2"}},
        {"the dropped rest ends at the end of the input",
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
         {"ABCDEFGHI"}},
        {"several answers on one line, one each",
         "a bb ABCDEFGHIJK c\n",
         {"a", "bb", "ABCDEFGHI", "c"}},
        {"a quote later in a token is an ordinary byte", "a\"b c\"\n", {"a\"b", "c\""}},
    };
    for (const token_case& row : cases) {
        SCOPED_TRACE(row.why);
        // Ten bytes hold nine characters and the zero: "ABCDEFGHI" just fits, and "ABCDEFGHIJKL"
        // is cut to the same nine, with JKL dropped and not given as the next answer.
        EXPECT_EQ(tokens_of(row.input, 10), row.expected);
    }
}

// What happens to the rest of the line depends on the answer: after a quoted text with content it
// answers the next read, but after an empty pair of quotes it is dropped, so 2 and 3 never appear
// in that row.
TEST(read_token, a_quoted_answer_keeps_its_blanks) {
    const token_case cases[] = {
        {"up to the closing quote, the quotes dropped, the rest of the line answers next",
         "  \"Windows NT\" 2\n",
         {"Windows NT", "2"}},
        {"without a closing quote up to the line feed",
         "\"Mozilla Firefox \nnext\n",
         {"Mozilla Firefox ", "next"}},
        {"without a closing quote up to the end of the input", "\"a b", {"a b"}},
        {"tabs and a carriage return are kept", "\"a\tb\r\"\n", {"a\tb\r"}},
        {"a quoted text that fills the field exactly",
         "\"ABCD FGHI KLMN PQRS\" 2\n",
         {"ABCD FGHI KLMN PQRS", "2"}},
        {"the rest of a longer one is dropped with its closing quote",
         "\"ABCD FGHI KLMN PQRST UV\" 2\n",
         {"ABCD FGHI KLMN PQRS", "2"}},
        {"a longer one without a closing quote is dropped to the line feed",
         "\"ABCD FGHI KLMN PQRST UV\n2\n",
         {"ABCD FGHI KLMN PQRS", "2"}},
        {"an empty quoted text is no value, the rest of its line dropped",
         "\"\" 2 3\nnext\n",
         {"<none>", "next"}},
        {"a lone quote is no value, and the next line stays", "\"\nnext\n", {"<none>", "next"}},
        {"a lone quote at the end of the input", "\"", {"<none>"}},
        {"a quote right after the closing one opens the next answer",
         "\"a\"\"b c\"\n",
         {"a", "b c"}},
    };
    for (const token_case& row : cases) {
        SCOPED_TRACE(row.why);
        // Twenty bytes hold nineteen characters and the zero, the exact length of "ABCD FGHI KLMN
        // PQRS".
        EXPECT_EQ(tokens_of(row.input, 20), row.expected);
    }
}

// Both readers share one input, so the order of the calls is the test. The token read drops JKL
// but leaves " 2 3", the number read takes the 2 and drops the 3 with its line, and the next token
// comes from the line below.
TEST(read_token, leaves_the_rest_of_the_line) {
    with_console_input("\n  ABCDEFGHIJKL 2 3\nnext\n", [] {
        char token[10];
        EXPECT_TRUE(read_token(token, sizeof token));
        EXPECT_STREQ(token, "ABCDEFGHI");
        EXPECT_EQ(read_safe_integer(), 2) << "the next word of the line answers the next read";
        EXPECT_TRUE(read_token(token, sizeof token));
        EXPECT_STREQ(token, "next");
        // Only a line end is left after "next"; skipping it as white space leads to the end of the
        // input.
        EXPECT_THROW((void)read_token(token, sizeof token), end_of_input);
    });
}

// The first call must take the line feed along with the text, and nothing beyond it, for 7 to be
// the next answer.
TEST(clear_input_buffer, stops_at_the_line_end_or_the_end) {
    with_console_input("rest of line\n7\n", [] {
        clear_input_buffer();
        EXPECT_EQ(read_safe_integer(), 7);
        clear_input_buffer();  // at the end: returns at once
        // Clearing at the end does not throw by itself; the read after it does.
        EXPECT_THROW(read_safe_integer(), end_of_input);
    });
}

}  // namespace
