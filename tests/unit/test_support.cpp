#include "test_support.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "filter/filter_set.h"
#include "ingest/log_store.h"
#include "main/console_input.h"

log_entry blank_entry() {
    log_entry entry;
    std::memset(&entry, 0, sizeof entry);
    entry.time = {1, 1, 2024, 0, 0, 0};
    std::strcpy(entry.method, "GET");
    std::strcpy(entry.parsing_timestamp, "2024-01-02 03:04:05");
    return entry;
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
    std::size_t capacity = entries.empty() ? 1 : entries.size();
    all_entries = static_cast<log_entry*>(std::malloc(capacity * sizeof(log_entry)));
    if (!entries.empty()) std::memcpy(all_entries, entries.data(), entries.size() * sizeof(log_entry));
    max_entries = static_cast<int32_t>(capacity);
    total_entries = static_cast<int32_t>(entries.size());
}

std::string capture_stdout(const std::function<void()>& action) {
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
    reset_filters();
}

void veldrask_test::TearDown() {
    release_store_silently();
    reset_filters();
}
