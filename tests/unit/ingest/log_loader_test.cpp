#include "ingest/log_loader.h"

#include <gtest/gtest.h>

TEST(is_log_file, name_rule) {
    struct name_case {
        const char* name;
        int expected;
    };
    const name_case cases[] = {
        {"access.log", 1},     {"access.log.1", 1},   {"access.log.10", 1},   {".log", 1},
        {"backup.gz.log", 1},  {"access.log.", 0},    {"access.log.1a", 0},   {"error.log.old", 0},
        {"a.log.old.log", 0},  {"x.logs", 0},         {"notes.txt", 0},       {"access.log.2.gz", 0},
        {"error.log.gz", 0},   {"dump.gzip", 0},      {"", 0},
    };
    for (const name_case& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(is_log_file(row.name), row.expected);
    }
}

TEST(is_directory, follows_paths) {
    EXPECT_EQ(is_directory("/"), 1);
    EXPECT_EQ(is_directory("/dev/null"), 0);
    EXPECT_EQ(is_directory("/no/such/path"), 0);
}
