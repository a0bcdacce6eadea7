/*
 * Gives tests a known state to start from and ways to feed input and collect output. The record
 * store is a malloc'd block described by global pointer, capacity and count, which are replaced
 * together. Standard output and the console's input are swapped only while an action runs, and
 * destructors put them back. The fixtures clear the shared state on both sides of a test, with the
 * temporary directory nested inside that.
 */
#include "test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "console/console_input.h"
#include "filter/filter_set.h"
#include "filter/match_sets.h"
#include "ingest/loaded_files.h"
#include "ingest/log_parser.h"
#include "ingest/log_store.h"
#include "ingest/long_texts.h"
#include "reports/address_numbers.h"

log_entry blank_entry() {
    log_entry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.time = {1, 1, 2024, 0, 0, 0};
    std::strcpy(entry.method, "GET");
    std::strcpy(entry.parsing_timestamp, "2024-01-02 03:04:05");
    return entry;
}

log_entry parsed_entry(const std::string& line) {
    // Starting from a blank record gives defined values to fields the parser leaves alone.
    log_entry entry = blank_entry();
    EXPECT_EQ(parse_log_line(line.c_str(), "access.log", entry), line_fault::none) << line;
    return entry;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

static void release_store_silently() {
    end_store_fill();
    std::free(all_entries);
    all_entries = nullptr;
    max_entries = 0;
    total_entries = 0;
}

void install_entries(const std::vector<log_entry>& entries) {
    release_store_silently();
    // At least one record is allocated, since malloc of zero bytes may return null.
    std::size_t capacity = entries.empty() ? 1 : entries.size();
    all_entries = static_cast<log_entry*>(std::malloc(capacity * sizeof(log_entry)));
    if (!entries.empty())
        std::memcpy(all_entries, entries.data(), entries.size() * sizeof(log_entry));
    max_entries = static_cast<int32_t>(capacity);
    total_entries = static_cast<int32_t>(entries.size());
    // Takes no arguments and works from the globals, so it follows their assignment.
    number_all_addresses();
    // The new block may lie where the old one lay.
    refresh_match_sets();
}

std::string capture_stdout(const std::function<void()>& action) {
    // Text still buffered from before must reach the real output, or it would land in the capture.
    std::fflush(stdout);
    std::FILE* sink = std::tmpfile();
    int saved = dup(fileno(stdout));
    dup2(fileno(sink), fileno(stdout));
    // Standard output comes back even when `action` throws.
    struct restore {
        int saved;
        ~restore() {
            std::fflush(stdout);
            dup2(saved, fileno(stdout));
            close(saved);
        }
    };
    {
        // The inner scope ends before the read, so the destructor has already flushed the action's
        // last buffered text into the sink.
        restore guard{saved};
        action();
    }
    std::string text;
    std::rewind(sink);
    char block[4096];
    std::size_t got;
    while ((got = std::fread(block, 1, sizeof block, sink)) > 0) text.append(block, got);
    std::fclose(sink);
    return text;
}

void with_console_input(const std::string& input, const std::function<void()>& action) {
    std::FILE* stream = std::tmpfile();
    std::fwrite(input.data(), 1, input.size(), stream);
    std::rewind(stream);
    set_console_input(stream);
    // The console goes back to stdin before the stream is closed, so it is never left with a
    // closed one, even after a throw.
    struct restore {
        std::FILE* stream;
        ~restore() {
            set_console_input(stdin);
            std::fclose(stream);
        }
    } guard{stream};
    action();
}

void veldrask_test::SetUp() {
    release_store_silently();
    release_long_texts();
    forget_loaded_files();
    reset_filters();
}

void veldrask_test::TearDown() {
    release_store_silently();
    release_long_texts();
    forget_loaded_files();
    reset_filters();
}

void in_temporary_directory::SetUp() {
    veldrask_test::SetUp();
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/veldrask_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
}

void in_temporary_directory::TearDown() {
    // The process leaves the directory before it is deleted.
    std::filesystem::current_path(previous_);
    std::filesystem::remove_all(dir_);
    veldrask_test::TearDown();
}
