/*
 * Pins down which file names count as logs and which as gzip-packed logs, both answered as 1 or 0.
 * The rows show the rule: the last .log in the name must be followed by nothing, by a dot and
 * digits, or by a dash and exactly eight digits. A packed log is such a name with one .gz after
 * it.
 */
#include "ingest/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(is_log_file, name_rule) {
    struct name_case {
        const char* name;
        int expected;
        int expected_as_gzip;  // is_gzip_log_file of the name with ".gz" after it
        const char* why;
    };
    // Each row is asked twice, as it stands and with .gz added, and the two answers agree
    // throughout. So "access.log.2.gz" is refused by the plain rule, and so is its second form
    // "access.log.2.gz.gz" by the gzip rule.
    const name_case cases[] = {
        {"access.log", 1, 1, "the plain log"},
        {"access.log.1", 1, 1, "a numbered rotation"},
        {"access.log.10", 1, 1, "more digits"},
        {".log", 1, 1, "nothing before the ending"},
        {"backup.gz.log", 1, 1, "a .gz inside the name does not matter"},
        {"access.log-20250118", 1, 1, "a rotation named by its date"},
        {"sso.login.example.com.access.log", 1, 1, "a vhost holding .log: the last one decides"},
        {"api.logistics.de.access.log.3", 1, 1, "a vhost's numbered rotation"},
        {"a.log.old.log", 1, 1, "the second .log passes"},
        {"a.log-x.log-20250118", 1, 1, "the second .log passes with its date"},
        {"access.log.", 0, 0, "a dot without digits"},
        {"access.log.1a", 0, 0, "not digits only"},
        {"error.log.old", 0, 0, "a word after it"},
        {"sso.login.example.com", 0, 0, "a .log only inside a word"},
        {"x.logs", 0, 0, "a longer ending"},
        {"notes.txt", 0, 0, "no .log at all"},
        {"access.log.2.gz", 0, 0, "compressed: only the gzip rule takes it"},
        {"error.log.gz", 0, 0, "compressed without a number"},
        {"dump.gzip", 0, 0, "no .log"},
        {"", 0, 0, "no name"},
        {"access.log-2025011", 0, 0, "seven digits"},
        {"access.log-202501180", 0, 0, "nine digits"},
        {"access.log-", 0, 0, "a dash alone"},
        {"access.log-2025011a", 0, 0, "a letter in the date"},
        {"access.log-20250118.1", 0, 0, "a number after the date"},
    };
    for (const name_case& row : cases) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(is_log_file(row.name), row.expected) << row.name;
        EXPECT_EQ(is_gzip_log_file((std::string(row.name) + ".gz").c_str()), row.expected_as_gzip)
            << row.name;
    }
}

TEST(is_gzip_log_file, takes_only_a_final_gz) {
    struct gzip_name_case {
        const char* name;
        int expected;
        const char* why;
    };
    // Only one .gz is taken off before the rest is judged. The name "gz" has two bytes, fewer than
    // the ending itself, so a look at the last three must be preceded by a length check.
    const gzip_name_case cases[] = {
        {"access.log.2.gz", 1, "a compressed rotation"},
        {"access.log.gz.1", 0, ".gz not at the end"},
        {"access.log.2.gz.gz", 0, "twice compressed: the rest ends in .gz"},
        {"access.log.2.GZ", 0, "the ending is lower case"},
        {".gz", 0, "nothing before the ending"},
        {"gz", 0, "shorter than the ending"},
    };
    for (const gzip_name_case& row : cases) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(is_gzip_log_file(row.name), row.expected) << row.name;
    }
}

}  // namespace
