/*
 * Installs hand-built records, captures what `show_filtered_entries` prints and compares it with
 * the expected table text. The output has a fixed head, one row per passing record and a total,
 * followed by one more line when nothing passed. Filters and records have to be in place before
 * the call, because the call itself receives just a limit.
 */
#include "reports/entry_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "entry_fields.h"
#include "filter/filter_set.h"
#include "test_support.h"

namespace {

// The text begins with an empty line. The columns are 16, 7, 22, 6, 5 and 36 bytes wide, and the
// time at the end is not padded.
const std::string HEAD =
    "\nLOGDATEN:\n"
    "IP-Adresse       | Methode | URL                    | Status | Bytes | User Agent          "
    "                | Zeit\n"
    "-----------------|---------|------------------------|--------|-------|---------------------"
    "-----------------|------------------\n";

// Fields not set here keep what `blank_entry` gave them; the "GET" expected in the first row below
// comes from there.
log_entry table_entry(const std::string& ip, int32_t status) {
    log_entry entry = blank_entry();
    set_field(entry.ip_address, ip);
    entry.status_code = status;
    return entry;
}

}  // namespace

class entry_table : public veldrask_test {};

TEST_F(entry_table, rows_padded_in_bytes_and_long_values_written_whole) {
    log_entry plain = table_entry("192.0.2.10", 200);
    set_field(plain.url_path, "/index.html");
    set_field(plain.user_agent, "curl/8.0");
    plain.body_bytes.set(2326);
    // The order is day, month, year, hour, minute, second: this prints as 05.03.2024 07:08:09.
    plain.time = {5, 3, 2024, 7, 8, 9};

    log_entry wide = table_entry("2001:db8::1", -1);
    // Eight bytes in a column of seven: the value is not cut, and the rest of the row moves right.
    set_field(wide.method, "ATYPICAL");
    std::string long_url = "/" + std::string(299, 'u');
    set_field(wide.url_path, long_url);
    set_field(wide.user_agent, "Bär");  // "ä" counts as two bytes of the padding
    // The true size of a 5 GB body, not the 32-bit field held below it.
    wide.bytes_sent = 2147483647;
    wide.body_bytes.set(5368709120);
    // A year of five digits is written whole as well.
    wide.time = {31, 12, 12345, 23, 59, 0};
    install_entries({plain, wide});

    std::string output = capture_stdout([] { show_filtered_entries(0); });

    std::string plain_row =
        "192.0.2.10       | GET     | /index.html            | 200    | 2326  | "
        "curl/8.0                             | 05.03.2024 07:08:09\n";
    // "Bär" takes four bytes, so 32 blanks fill the column of 36.
    std::string wide_row = "2001:db8::1      | ATYPICAL | " + long_url +
                           " | -1     | 5368709120 | Bär" + std::string(32, ' ') +
                           " | 31.12.12345 23:59:00\n";
    EXPECT_EQ(output, HEAD + plain_row + wide_row + "\nInsgesamt 2 Einträge gefunden.\n");
}

// The limit counts records looked at, not rows written. With 404s only at indexes 10 and 11, a
// limit of 10 finds none and a limit of 0 finds both.
TEST_F(entry_table, limit_examines_only_the_first_records) {
    struct row {
        const char* why;
        int32_t records;
        int32_t first_passing;  // records below this index have status 200, the rest 404
        bool only_404;
        int32_t limit;
        int32_t expected_rows;
    };
    const row rows[] = {
        {"preview of a large store stops at ten", 12, 12, false, 10, 10},
        {"preview of a small store stops at its end", 3, 3, false, 10, 3},
        {"full table walks every record", 12, 12, false, 0, 12},
        {"no passing record among the first ten", 12, 10, true, 10, 0},
        {"the full table finds the later ones", 12, 10, true, 0, 2},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        // All rows run within one test, so a filter appended for one would otherwise still apply
        // to the next.
        reset_filters();
        std::vector<log_entry> entries;
        for (int32_t i = 0; i < r.records; ++i) {
            entries.push_back(
                table_entry("10.0.0." + std::to_string(i), i < r.first_passing ? 200 : 404));
        }
        install_entries(entries);
        if (r.only_404) append_filter(status_filter{404, 0});

        std::string output = capture_stdout([&] { show_filtered_entries(r.limit); });

        // Stops the test on a short output, for which the `substr` at the head's size below could
        // throw.
        ASSERT_EQ(output.substr(0, HEAD.size()), HEAD);
        std::string body = output.substr(HEAD.size());
        int32_t written = 0;
        for (std::size_t at = body.find("10.0.0."); at != std::string::npos;
             at = body.find("10.0.0.", at + 1)) {
            ++written;
        }
        EXPECT_EQ(written, r.expected_rows);
        std::string total =
            "\nInsgesamt " + std::to_string(r.expected_rows) + " Einträge gefunden.\n";
        if (r.expected_rows == 0) total += "Keine Einträge gefunden, die dem Filter entsprechen.\n";
        // Without this check the unsigned difference below could wrap around and make `substr`
        // throw.
        ASSERT_GE(body.size(), total.size());
        EXPECT_EQ(body.substr(body.size() - total.size()), total);
    }
}

// The head is printed even when there is nothing to list.
TEST_F(entry_table, empty_store_writes_head_total_and_empty_line) {
    install_entries({});
    EXPECT_EQ(capture_stdout([] { show_filtered_entries(0); }),
              HEAD +
                  "\nInsgesamt 0 Einträge gefunden.\n"
                  "Keine Einträge gefunden, die dem Filter entsprechen.\n");
}
