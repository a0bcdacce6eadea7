/*
 * Checks that terminal_safe writes the bytes a terminal could act on as visible \xHH text and
 * leaves all others alone, and that a text with nothing to escape comes back as the caller's own
 * bytes, not as a copy in `scratch`.
 */
#include "console/terminal_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The texts are std::string and not char pointers, so that a NUL can stand inside one.
struct escape_row {
    const char* why;
    std::string text;
    std::string expected;
};

TEST(terminal_safe, escapes_only_what_can_steer_a_terminal) {
    // Several rows sit on the edges of a range: U+0080 and U+009F are escaped but U+00A0 stays;
    // U+202E and U+2066 are escaped but U+2029, U+202F, U+2065 and U+206A stay. A doubled
    // backslash in an expected text is one character, so each escaped byte becomes four.
    const escape_row rows[] = {
        {"plain text is returned as it is", "/index.html", "/index.html"},
        {"an escape sequence loses its power", "a\x1b[2Jb", "a\\x1B[2Jb"},
        {"tab, CR, LF and DEL", "\t\r\n\x7f", "\\x09\\x0D\\x0A\\x7F"},
        {"a NUL inside the view", std::string("a\0b", 3), "a\\x00b"},
        {"C1 controls in UTF-8, both bytes", "\xc2\x80-\xc2\x9f", "\\xC2\\x80-\\xC2\\x9F"},
        {"bytes next to C1 stay", "\xc2\xa0\xc2\x7f", "\xc2\xa0\xc2\\x7F"},
        {"bidi overrides and isolates", "\xe2\x80\xae\xe2\x81\xa6",
         "\\xE2\\x80\\xAE\\xE2\\x81\\xA6"},
        {"neighbours of the bidi ranges stay", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        {"umlauts stay", "M\xc3\xbcnchen", "M\xc3\xbcnchen"},
        {"a cut sequence at the end stays", "x\xe2\x80", "x\xe2\x80"},
    };
    for (const escape_row& row : rows) {
        SCOPED_TRACE(row.why);
        // New for each row, so nothing escaped for the row before can be in it.
        std::string scratch;
        EXPECT_EQ(terminal_safe(row.text, scratch), row.expected);
    }
}

TEST(terminal_safe, plain_text_is_not_copied) {
    const std::string text = "GET /";
    std::string scratch;
    // Compares addresses, not characters: a copy with equal bytes would fail.
    EXPECT_EQ(terminal_safe(text, scratch).data(), text.data());
}

}  // namespace
