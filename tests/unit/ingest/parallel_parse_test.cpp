#include "ingest/parallel_parse.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "ingest/chunk_reader.h"
#include "ingest/file_chunks.h"
#include "ingest/log_entry.h"
#include "ingest/long_texts.h"

namespace {

// Every line the chunks of `content` hold, cut at their line ends, read
// from `skip` bytes into the file by the reader `open_reader` gives, the
// lines found on the threads of `pool`.
template <class OpenReader>
std::vector<std::string> chunked_lines(const std::string& content, std::size_t skip,
                                       std::size_t& chunks, worker_pool& pool,
                                       OpenReader open_reader) {
    std::FILE* file = std::tmpfile();
    std::fwrite(content.data(), 1, content.size(), file);
    std::fseek(file, static_cast<long>(skip), SEEK_SET);
    std::vector<std::string> lines;
    chunks = 0;
    {
        chunk_lines found(pool);
        auto reader = open_reader(file);
        while (const line_chunk* chunk = reader->next_chunk(found)) {
            ++chunks;
            EXPECT_LE(chunk->bytes_read, content.size());
            std::string text(chunk->bytes, chunk->length);
            for (std::size_t at = 0; at < text.size();) {
                std::size_t end = text.find('\n', at);
                end = end == std::string::npos ? text.size() : end + 1;
                lines.push_back(text.substr(at, end - at));
                at = end;
            }
            // Only the stream's last chunk may end inside a line.
            if (text.back() != '\n') {
                EXPECT_EQ(chunk->bytes_read, content.size());
            }
        }
        EXPECT_FALSE(reader->failed());
    }
    std::fclose(file);
    return lines;
}

struct reader_case {
    const char* why;
    std::string content;
    std::size_t least_chunks;
    std::size_t skip = 0;
};

// The cases for a reader whose chunks are `chunk_bytes` long.
std::vector<reader_case> reader_cases(std::size_t chunk_bytes) {
    const std::string big(chunk_bytes + 5, 'x');  // longer than a chunk
    std::string many;
    for (int k = 0; many.size() < 3 * chunk_bytes; ++k) {
        many += std::to_string(k) + std::string(90 + k % 17, '.') + "\n";
    }
    return {
        {"nothing at all", "", 0},
        {"a last line without its line end", "a\nb", 1},
        {"a line longer than a chunk arrives whole", "s\n" + big + "\nt\n", 1},
        {"lines cut at every chunk's end go on in the next", many, 3},
        {"reading starts where the stream stands", "ab\ncd\n", 1, 3},
    };
}

template <class OpenReader>
void expect_every_line_whole_in_order(std::size_t chunk_bytes, worker_pool& pool,
                                      OpenReader open_reader) {
    for (const reader_case& c : reader_cases(chunk_bytes)) {
        SCOPED_TRACE(c.why);
        std::size_t chunks = 0;
        std::string joined;
        for (const std::string& line :
             chunked_lines(c.content, c.skip, chunks, pool, open_reader)) {
            joined += line;
        }
        EXPECT_EQ(joined, c.content.substr(c.skip));
        EXPECT_GE(chunks, c.least_chunks);
    }
}

TEST(chunk_reader, hands_out_every_line_whole_in_order) {
    worker_pool pool(4);
    expect_every_line_whole_in_order(CHUNK_BYTES, pool, [](std::FILE* file) {
        return std::make_unique<chunk_reader>(file, false);
    });
}

TEST(file_chunks, hands_out_every_line_whole_in_order) {
    worker_pool pool(4);
    expect_every_line_whole_in_order(FILE_CHUNK_BYTES, pool, [&pool](std::FILE* file) {
        return std::make_unique<file_chunks>(pool, file);
    });
    // The least chunk asked for is still read in parts on every thread.
    constexpr std::size_t LEAST_CHUNK_BYTES = std::size_t{64} << 10;
    expect_every_line_whole_in_order(LEAST_CHUNK_BYTES, pool, [&pool](std::FILE* file) {
        auto reader = std::make_unique<file_chunks>(pool, file);
        reader->want_bytes(1);
        return reader;
    });
}

TEST(file_chunks, a_read_error_ends_the_chunks_and_says_why) {
    worker_pool pool(4);
    std::FILE* unreadable = std::tmpfile();
    std::fputs("192.0.2.1 - - [10/Oct/2023:13:55:36 +0200]\n", unreadable);
    std::fflush(unreadable);
    // A descriptor open for writing only: every read of it fails.
    const std::string path = "/proc/self/fd/" + std::to_string(fileno(unreadable));
    std::FILE* writing = std::fopen(path.c_str(), "a");
    ASSERT_NE(writing, nullptr);
    file_chunks reader(pool, writing);
    chunk_lines lines(pool);
    EXPECT_EQ(reader.next_chunk(lines), nullptr);
    EXPECT_TRUE(reader.failed());
    EXPECT_STREQ(reader.failure_reason(), std::strerror(EBADF));
    std::fclose(writing);
    std::fclose(unreadable);
}

TEST(file_chunks, reads_a_plain_regular_file_only) {
    std::FILE* plain = std::tmpfile();
    std::fputs("\x1f\x8b not gzip before the stream's position", plain);
    std::fseek(plain, 2, SEEK_SET);
    std::FILE* gzip = std::tmpfile();
    std::fputs("\x1f\x8b", gzip);
    std::rewind(gzip);
    EXPECT_TRUE(is_plain_regular_file(plain, true));
    EXPECT_TRUE(is_plain_regular_file(gzip, false));
    EXPECT_FALSE(is_plain_regular_file(gzip, true));
    std::fclose(plain);
    std::fclose(gzip);
}

// What one thread reading line by line makes of a text: its record lines
// with their physical line numbers and the blank lines before each, and the
// blank lines after the last.
struct serial_lines {
    std::vector<std::string> texts;
    std::vector<int64_t> numbers;
    std::vector<int64_t> blanks_before;
    int64_t blank_after = 0;
};

serial_lines split_serially(const std::string& text) {
    serial_lines split;
    int64_t number = 0;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        ++number;
        if (is_blank_line(text.data() + at, end - at)) {
            ++split.blank_after;
        } else {
            split.texts.push_back(text.substr(at, end - at));
            split.numbers.push_back(number);
            split.blanks_before.push_back(split.blank_after);
            split.blank_after = 0;
        }
        at = end;
    }
    return split;
}

// The found lines of one chunk appended to `into`, numbered from `base`.
void append_found(const chunk_lines& lines, int64_t base, serial_lines& into) {
    for (std::size_t k = 0; k < lines.record_lines(); ++k) {
        into.texts.emplace_back(lines.text(k), lines.length(k));
        into.numbers.push_back(base + lines.line_in_chunk(k));
        into.blanks_before.push_back(lines.blank_before(k) + (k == 0 ? into.blank_after : 0));
        if (k == 0) into.blank_after = 0;
    }
    into.blank_after += lines.blank_before(lines.record_lines());
}

void expect_same_lines(const serial_lines& found, const serial_lines& expected) {
    EXPECT_EQ(found.texts, expected.texts);
    EXPECT_EQ(found.numbers, expected.numbers);
    EXPECT_EQ(found.blanks_before, expected.blanks_before);
    EXPECT_EQ(found.blank_after, expected.blank_after);
}

// About a megabyte of lines of every kind, so that the parts of four
// threads begin and end at every kind of place: inside a line, at a line's
// start, on blank lines and CR-only ones, inside a line longer than a part.
std::string mixed_text(unsigned seed, bool ends_with_line_end) {
    std::mt19937 random(seed);
    const char* const blanks[] = {"\n", " \n", "\r\n", "\t \r\n", "\r\r\n"};
    std::string text;
    while (text.size() < (std::size_t{1} << 20)) {
        const unsigned kind = random() % 100;
        if (kind < 30) {
            text += blanks[random() % 5];
        } else if (kind == 30) {
            text += std::string(300000 + random() % 1000, 'L') + "\n";
        } else {
            text += std::string(1 + random() % 400, static_cast<char>('a' + kind % 26)) + "\n";
        }
    }
    text += ends_with_line_end ? "last\n" : (seed % 2 == 0 ? "last" : " \t");
    return text;
}

TEST(chunk_lines, finds_every_line_one_thread_finds_across_the_parts) {
    worker_pool pool(4);
    for (unsigned seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        std::string text = mixed_text(seed, seed <= 2);
        const serial_lines expected = split_serially(text);
        {
            chunk_lines lines(pool);
            line_chunk chunk{text.data(), text.size(), text.size()};
            lines.find_lines(chunk);
            serial_lines found;
            append_found(lines, 0, found);
            expect_same_lines(found, expected);
        }
        // The same read by the threads of file_chunks, in chunks of the
        // least length, whose lines go on from one chunk into the next.
        std::FILE* file = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), file);
        std::rewind(file);
        file_chunks reader(pool, file);
        reader.want_bytes(1);
        chunk_lines lines(pool);
        serial_lines found;
        int64_t base = 0;
        while (reader.next_chunk(lines) != nullptr) {
            append_found(lines, base, found);
            base += lines.record_lines() == 0 ? 0 : lines.line_in_chunk(lines.record_lines() - 1);
            base += lines.blank_before(lines.record_lines());
        }
        EXPECT_FALSE(reader.failed());
        expect_same_lines(found, expected);
        std::fclose(file);
    }
}

constexpr char GOOD[] =
    "192.0.2.1 - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 1 \"-\" \"c\"\n";

// 3000 lines with blank ones between, every hundredth no access log when
// `misfits` is set, and six with user agents too long for their field.
std::string lines_to_parse(bool misfits, std::vector<std::string>& long_agents) {
    const std::string long_agent(600, 'a');
    std::string text;
    for (int k = 0; k < 3000; ++k) {
        text += k % 3 == 0 ? "\n \n" : "";
        text += misfits && k % 100 == 50 ? "no access log\n" : GOOD;
        if (k % 500 == 7) {
            long_agents.push_back(long_agent + std::to_string(k));
            text +=
                "192.0.2.1 - - [10/Oct/2023:13:55:36 +0200] \"GET /l HTTP/1.1\" 200 1 \"-\" \"" +
                long_agents.back() + "\"\n";
        }
    }
    return text + "\n";
}

TEST(chunk_lines, finds_lines_and_parses_them_into_their_slots) {
    worker_pool pool(4);
    // With and without lines that do not fit (these settled line by line,
    // the others all at once); in one round of the whole chunk, each part's
    // lines on a thread, and in two rounds shared out evenly, the first
    // ending inside a part's lines.
    for (const bool misfits : {true, false}) {
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(std::string(misfits ? "misfits, " : "all fit, ") +
                         (whole ? "one round" : "two rounds"));
            std::vector<std::string> expected_agents;
            std::string text = lines_to_parse(misfits, expected_agents);
            chunk_lines lines(pool);
            lines.find_lines({text.data(), text.size(), text.size()});
            std::vector<log_entry> slots(lines.record_lines());
            int64_t blanks = 0;
            std::size_t faults = 0;
            const std::size_t split = whole ? slots.size() : slots.size() / 3 + 7;
            for (const auto& [first, count] :
                 {std::pair{std::size_t{0}, split}, std::pair{split, slots.size() - split}}) {
                if (count == 0) continue;
                lines.parse(first, count, slots.data() + first, "x.log", 100);
                EXPECT_EQ(lines.every_line_fits(), !misfits);
                if (!misfits) lines.settle_fitting(slots.data() + first);
                for (std::size_t k = first; k < first + count; ++k) {
                    blanks += lines.blank_before(k);
                    if (misfits && lines.settle(k, slots[k]) != line_fault::none) {
                        ++faults;
                        continue;
                    }
                    EXPECT_EQ(slots[k].line_number.get(), 100 + lines.line_in_chunk(k));
                }
            }
            blanks += lines.blank_before(lines.record_lines());
            // Each record has its own long text, in file order.
            std::vector<std::string> long_agents;
            for (const log_entry& entry : slots) {
                if ((entry.marks & ENTRY_LONG_USER_AGENT) != 0) {
                    long_agents.emplace_back(full_user_agent(entry));
                }
            }
            EXPECT_EQ(lines.record_lines(), 3000u + 6u);
            EXPECT_EQ(blanks, 2 * 1000 + 1);
            EXPECT_EQ(faults, misfits ? 30u : 0u);
            EXPECT_EQ(long_agents, expected_agents);
            release_long_texts();
        }
    }
}

}  // namespace
