/*
 * Exercises the reading of plain and gzip-packed files, with the packed data made in memory by
 * zlib. Content goes into a temporary file and is read back line by line; the lines, the failure
 * flag and its reason are then compared with what the content should give. Broken streams are made
 * by cutting, altering or extending a good one. The last test drives the byte source directly on a
 * directory, where the system itself refuses the read.
 */
#include "ingest/byte_source.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ingest/line_reader.h"

namespace {

// `text` as one gzip member, as gzip writes it.
std::string gzip_of(const std::string& text) {
    z_stream z{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip header and trailer instead of its
    // own. The size bound is asked for after this call because it depends on these settings.
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    std::string out(deflateBound(&z, text.size()) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    // One call finishes the stream because the output has at least the room deflateBound asks for.
    // Z_STREAM_END means the trailer is written too.
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

struct read_result {
    std::vector<std::string> lines;
    bool failed;
    std::string reason;
};

// Every line the reader hands out of `content`, read with or without
// inflating.
read_result read_lines(const std::string& content, bool inflate_gzip) {
    std::FILE* file = std::tmpfile();
    std::fwrite(content.data(), 1, content.size(), file);
    // Switching a stream from writing to reading needs a repositioning in between, and the reader
    // has to start at byte 0.
    std::rewind(file);
    read_result result;
    {
        // The inner block ends the reader before the file is closed under it.
        line_reader reader(file, inflate_gzip);
        while (const char* line = reader.next_line()) {
            // Passing the length keeps zero bytes inside a line, which packed data read as text
            // can hold.
            result.lines.emplace_back(line, reader.line_length());
        }
        result.failed = reader.failed();
        result.reason = reader.failure_reason();
        // For packed content this counts the packed bytes, not the inflated ones, and it must hold
        // for the broken streams as well.
        EXPECT_EQ(reader.bytes_read(), content.size()) << "every byte of the file is taken";
    }
    std::fclose(file);
    return result;
}

TEST(byte_source, inflates_gzip_whatever_it_is_named_and_passes_the_rest_as_it_is) {
    const std::string big(3u << 20, 'x');  // more than one block of input and of output
    const std::string two_members = gzip_of("a\nb\n") + gzip_of("c\n");
    struct source_case {
        const char* why;
        std::string content;
        std::vector<std::string> expected;
    };
    // Lines keep their line end, and a last line without one is still handed out. The literal
    // after \x1F is split because the a would otherwise be read as a further hex digit.
    const source_case cases[] = {
        {"one member", gzip_of("a\nb"), {"a\n", "b"}},
        {"member after member", two_members, {"a\n", "b\n", "c\n"}},
        {"an empty member between two",
         gzip_of("a\n") + gzip_of("") + gzip_of("b\n"),
         {"a\n", "b\n"}},
        {"a line longer than every block", gzip_of(big + "\nz\n"), {big + "\n", "z\n"}},
        {"plain text is read as text", "1.2.3.4 x\n", {"1.2.3.4 x\n"}},
        {"a first byte 1F alone is no magic",
         "\x1F"
         "a\n",
         {"\x1F"
          "a\n"}},
        {"one byte", "a", {"a"}},
        {"nothing at all", "", {}},
    };
    for (const source_case& row : cases) {
        SCOPED_TRACE(row.why);
        const read_result result = read_lines(row.content, true);
        EXPECT_FALSE(result.failed);
        EXPECT_EQ(result.reason, "");
        EXPECT_EQ(result.lines, row.expected);
    }
}

TEST(byte_source, gzip_is_looked_at_only_when_asked) {
    const std::string packed = gzip_of("a\n");
    const read_result result = read_lines(packed, false);
    std::string joined;
    // Packed data may hold line ends anywhere, so it can come back as several lines. Joined, they
    // must give every byte again.
    for (const std::string& line : result.lines) joined += line;
    EXPECT_EQ(joined, packed);
}

// A cut or damaged stream keeps the whole lines before the fault; the line
// the fault cut is no line. Damage that still inflates shows only at the
// member's check sum: the reader still fails, but what it handed out before
// is what the damaged data held.
TEST(byte_source, a_cut_or_damaged_stream_keeps_the_lines_before_it) {
    std::string lines;
    for (int k = 0; k < 20000; ++k) lines += "line " + std::to_string(k) + "\n";
    const std::string packed = gzip_of(lines);
    std::string damaged = packed;
    damaged[damaged.size() / 2] = static_cast<char>(damaged[damaged.size() / 2] ^ 0x55);
    std::string bad_check = packed;
    // A gzip member ends in four bytes of check sum and four of length, so the sixth byte from the
    // end lies in the check sum and the packed lines stay untouched.
    bad_check[bad_check.size() - 6] = static_cast<char>(bad_check[bad_check.size() - 6] ^ 1);
    struct fault_case {
        const char* why;
        std::string content;
        bool lines_intact;
    };
    const fault_case cases[] = {
        {"cut in the middle", packed.substr(0, packed.size() / 2), true},
        {"cut before the trailer", packed.substr(0, packed.size() - 4), true},
        {"only the magic bytes", packed.substr(0, 2), true},
        {"a damaged block", damaged, false},
        {"a wrong check sum", bad_check, true},
        {"bytes after a member that start none", packed + "garbage\n", true},
    };
    for (const fault_case& row : cases) {
        SCOPED_TRACE(row.why);
        const read_result result = read_lines(row.content, true);
        EXPECT_TRUE(result.failed);
        EXPECT_NE(result.reason, "");
        ASSERT_LE(result.lines.size(), 20000u);
        if (!row.lines_intact) continue;
        // How many lines come out is left open, but those that do must be the first ones, in order
        // and whole.
        for (std::size_t k = 0; k < result.lines.size(); ++k) {
            ASSERT_EQ(result.lines[k], "line " + std::to_string(k) + "\n");
        }
    }
}

TEST(byte_source, a_read_error_gives_the_systems_reason) {
    std::FILE* directory = std::fopen("/", "r");
    ASSERT_NE(directory, nullptr);
    for (bool inflate_gzip : {false, true}) {
        SCOPED_TRACE(inflate_gzip ? "inflating" : "plain");
        // Clears the error that the pass before left on the stream.
        std::rewind(directory);
        byte_source source(directory, inflate_gzip);
        char buffer[16];
        // A read of 0 bytes alone could also mean the end of the file; failed() tells the two
        // apart.
        EXPECT_EQ(source.read(buffer, sizeof buffer), 0u);
        EXPECT_TRUE(source.failed());
        EXPECT_STREQ(source.failure_reason(), std::strerror(EISDIR));
    }
    std::fclose(directory);
}

}  // namespace
