/*
 * Checks line_reader on temporary files: the lines it yields, the length it reports for each, and
 * how the end of the input differs from a read error. lines_of drains a reader and checks its byte
 * count and error state on the way, so the tests that go through it cover those as well.
 */
#include "ingest/line_reader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::vector<std::string> lines_of(const std::string& content) {
    std::FILE* file = std::tmpfile();
    std::fwrite(content.data(), 1, content.size(), file);
    std::rewind(file);
    std::vector<std::string> lines;
    line_reader reader(file);
    while (const char* line = reader.next_line()) lines.emplace_back(line);
    // next_line returns null both at the end and after a read error, so failed() is what shows
    // that the loop stopped at the end.
    EXPECT_FALSE(reader.failed());
    EXPECT_EQ(reader.bytes_read(), content.size());
    std::fclose(file);
    return lines;
}

TEST(line_reader, yields_every_physical_line_whole) {
    const std::string big(3u << 20, 'x');  // larger than the reader's first buffer
    struct reader_case {
        const char* why;
        std::string content;
        std::vector<std::string> expected;
    };
    const reader_case cases[] = {
        {"line ends are kept", "a\nbb\n", {"a\n", "bb\n"}},
        {"a last line without its line end", "a\nb", {"a\n", "b"}},
        {"an empty line is a line", "a\n\nb\n", {"a\n", "\n", "b\n"}},
        {"CRLF stays in the line", "a\r\nb\r\n", {"a\r\n", "b\r\n"}},
        {"nothing at all", "", {}},
        {"a line longer than the buffer arrives whole",
         "s\n" + big + "\nt\n",
         {"s\n", big + "\n", "t\n"}},
    };
    for (const reader_case& row : cases) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(lines_of(row.content), row.expected);
    }
}

TEST(line_reader, a_nul_byte_ends_the_text_but_not_the_line) {
    // The length 6 is given because the literal would otherwise end at its zero byte. lines_of
    // builds its strings from C strings, so the first line arrives as "a".
    std::vector<std::string> lines = lines_of(std::string("a\0b\nc\n", 6));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "a");
    EXPECT_EQ(lines[1], "c\n");
}

TEST(line_reader, line_length_counts_the_whole_physical_line) {
    // The 20 bytes are three lines: four bytes with a zero byte among them, twelve, and four
    // without a line end. strlen would report 1 for the first.
    const std::string content("a\0b\nlonger line\nlast", 20);
    std::FILE* file = std::tmpfile();
    std::fwrite(content.data(), 1, content.size(), file);
    std::rewind(file);
    line_reader reader(file);
    for (std::size_t expected : {4u, 12u, 4u}) {
        const char* line = reader.next_line();
        ASSERT_NE(line, nullptr);
        EXPECT_EQ(reader.line_length(), expected);
        EXPECT_EQ(line[reader.line_length()], '\0') << "the terminator stands at the length";
    }
    EXPECT_EQ(reader.next_line(), nullptr);
    std::fclose(file);
}

TEST(line_reader, tells_a_read_error_from_the_end) {
    // On Linux a directory can be opened for reading, but reading from it fails, which gives a
    // read error without any special device.
    std::FILE* directory = std::fopen("/", "r");
    ASSERT_NE(directory, nullptr);
    line_reader reader(directory);
    EXPECT_EQ(reader.next_line(), nullptr);
    EXPECT_TRUE(reader.failed());
    std::fclose(directory);
}

}  // namespace
