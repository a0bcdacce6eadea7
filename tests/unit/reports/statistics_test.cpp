/*
 * Checks the statistics block that show_statistics prints for the installed records and the
 * current filters: the counts by status, the byte sum and average, and the time span. The tests
 * install entries, append filters, capture stdout and compare the text, so wording and line order
 * matter as much as the numbers. Counts too large to reach with real records are tested by filling
 * a statistics_totals by hand and passing it to print_statistics. The last test also covers
 * print_result_count and print_table_total, which write such counts elsewhere.
 */
#include "reports/statistics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "filter/filter_set.h"
#include "reports/entry_table.h"
#include "reports/result_count.h"
#include "test_support.h"

namespace {

// The size is 64 bits wide because some cases use bodies beyond the 32-bit range.
struct traffic {
    int32_t status;
    int64_t bytes;
};

// The time is left as blank_entry sets it, the same for every record, which is why the expected
// spans in the first test start and end at 2024-01-01T00:00:00. A later call replaces the records
// of an earlier one: the second row expects 3 records in all after a first row of 8.
void install_traffic(const std::vector<traffic>& requests) {
    std::vector<log_entry> entries;
    for (const traffic& request : requests) {
        log_entry entry = blank_entry();
        entry.status_code = request.status;
        // The 32-bit field held as the parser holds it; the sums take the true size.
        entry.bytes_sent = static_cast<int32_t>(std::min<int64_t>(request.bytes, INT32_MAX));
        // For a body of 5368709120 bytes the 32-bit field holds 2147483647. Summing that field in
        // the 5 GB case would give 4294967294 instead of 10737418241.
        entry.body_bytes.set(request.bytes);
        entries.push_back(entry);
    }
    install_entries(entries);
}

}  // namespace

class statistics : public veldrask_test {};

TEST_F(statistics, counts_classes_sums_and_average) {
    struct row {
        const char* why;
        std::vector<traffic> requests;
        std::vector<status_filter> status_filters;
        std::string expected;
    };
    // In the first row 201, 302 and 499 raise only the passing count, while 500, 503 and 600 make
    // the 3 server errors. The average drops its fraction: 301 / 3 gives 100. In the 64-bit case
    // the printed sum stops at INT64_MAX, but the average must come from the full sum: three times
    // INT64_MAX less 2, divided by 3, is 9223372036854775806, whereas the capped sum would give
    // 3074457345618258602. The last row includes only status 999, which no record has, so the
    // average and span lines are both missing.
    const row rows[] = {
        {"201 and 302 only pass, 499 is no server error, 500, 503 and 600 are",
         {{200, 0}, {404, 0}, {201, 0}, {302, 0}, {499, 0}, {500, 0}, {503, 0}, {600, 0}},
         {},
         "    Gefilterte Einträge: 8 von 8\n"
         "    Erfolgreiche Anfragen (200): 1\n"
         "    Nicht gefunden (404): 1\n"
         "    Server-Fehler (5xx): 3\n"
         "    Gesamte übertragene Bytes: 0\n"
         "    Durchschnittliche Bytes pro Anfrage: 0\n"
         "Zeitraum (UTC): 2024-01-01T00:00:00+00:00 bis 2024-01-01T00:00:00+00:00\n"},
        {"the average is cut toward zero",
         {{200, 100}, {200, 100}, {200, 101}},
         {},
         "    Gefilterte Einträge: 3 von 3\n"
         "    Erfolgreiche Anfragen (200): 3\n"
         "    Nicht gefunden (404): 0\n"
         "    Server-Fehler (5xx): 0\n"
         "    Gesamte übertragene Bytes: 301\n"
         "    Durchschnittliche Bytes pro Anfrage: 100\n"
         "Zeitraum (UTC): 2024-01-01T00:00:00+00:00 bis 2024-01-01T00:00:00+00:00\n"},
        {"only passing records count; the sum goes past 2^31 exactly",
         {{200, 2147483647}, {404, 2147483647}, {500, 2147483647}, {302, 5}},
         {{302, 1}},
         "    Gefilterte Einträge: 3 von 4\n"
         "    Erfolgreiche Anfragen (200): 1\n"
         "    Nicht gefunden (404): 1\n"
         "    Server-Fehler (5xx): 1\n"
         "    Gesamte übertragene Bytes: 6442450941\n"
         "    Durchschnittliche Bytes pro Anfrage: 2147483647\n"
         "Zeitraum (UTC): 2024-01-01T00:00:00+00:00 bis 2024-01-01T00:00:00+00:00\n"},
        {"bodies of 5 GB are summed at their true size",
         {{200, 5368709120}, {200, 5368709121}},
         {},
         "    Gefilterte Einträge: 2 von 2\n"
         "    Erfolgreiche Anfragen (200): 2\n"
         "    Nicht gefunden (404): 0\n"
         "    Server-Fehler (5xx): 0\n"
         "    Gesamte übertragene Bytes: 10737418241\n"
         "    Durchschnittliche Bytes pro Anfrage: 5368709120\n"
         "Zeitraum (UTC): 2024-01-01T00:00:00+00:00 bis 2024-01-01T00:00:00+00:00\n"},
        {"a sum past 64 bits is held at the largest value and said so; the average stays exact",
         {{200, INT64_MAX}, {200, INT64_MAX}, {200, INT64_MAX - 2}},
         {},
         "    Gefilterte Einträge: 3 von 3\n"
         "    Erfolgreiche Anfragen (200): 3\n"
         "    Nicht gefunden (404): 0\n"
         "    Server-Fehler (5xx): 0\n"
         "    Gesamte übertragene Bytes: 9223372036854775807\n"
         "    Hinweis: Die Summe übersteigt 9223372036854775807 Bytes und ist auf diesen Wert "
         "begrenzt.\n"
         "    Durchschnittliche Bytes pro Anfrage: 9223372036854775806\n"
         "Zeitraum (UTC): 2024-01-01T00:00:00+00:00 bis 2024-01-01T00:00:00+00:00\n"},
        {"no passing record: zeros and no average line",
         {{200, 10}, {404, 20}},
         {{999, 0}},
         "    Gefilterte Einträge: 0 von 2\n"
         "    Erfolgreiche Anfragen (200): 0\n"
         "    Nicht gefunden (404): 0\n"
         "    Server-Fehler (5xx): 0\n"
         "    Gesamte übertragene Bytes: 0\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        reset_filters();
        install_traffic(r.requests);
        for (const status_filter& filter : r.status_filters) append_filter(filter);

        // The whole output is compared, so a line too many fails as surely as a wrong number.
        EXPECT_EQ(capture_stdout(show_statistics), "\nSTATISTIKEN\n" + r.expected);
    }
}

// The span runs from the earliest to the latest valid UTC instant of the
// passing records, whatever their order; records without a valid time and
// records that do not pass take no part, and without any the line is left
// out.
TEST_F(statistics, span_of_the_valid_instants) {
    // The time is local and the offset is in minutes east of UTC, so the instant is the time minus
    // the offset.
    struct timed {
        log_time time;
        int32_t offset_minutes;
        bool invalid;
        int32_t status;
    };
    struct row {
        const char* why;
        std::vector<timed> records;
        std::string span;  // the last line, empty for none
    };
    // In the second row 00:30 on 1 January at +60 becomes 23:30 on 31 December, and 23:00 on 31
    // December at -330 becomes 04:30 on 1 January. The record with the later local time is thus
    // the earlier instant, and comparing local times would swap the ends. The 1999 records would
    // pull the start back by decades if an invalid or filtered one were let in.
    const row rows[] = {
        {"earliest and latest, not first and last",
         {{{2, 3, 2024, 10, 0, 0}, 0, false, 200},
          {{1, 3, 2024, 9, 30, 5}, 0, false, 200},
          {{3, 3, 2024, 8, 0, 0}, 0, false, 200},
          {{2, 3, 2024, 12, 0, 0}, 0, false, 200}},
         "Zeitraum (UTC): 2024-03-01T09:30:05+00:00 bis 2024-03-03T08:00:00+00:00\n"},
        {"at their UTC instants: an offset moves a time across a year",
         {{{1, 1, 2024, 0, 30, 0}, 60, false, 200}, {{31, 12, 2023, 23, 0, 0}, -330, false, 200}},
         "Zeitraum (UTC): 2023-12-31T23:30:00+00:00 bis 2024-01-01T04:30:00+00:00\n"},
        {"an invalid time takes no part",
         {{{1, 1, 1999, 0, 0, 0}, 0, true, 200}, {{5, 5, 2024, 5, 5, 5}, 0, false, 200}},
         "Zeitraum (UTC): 2024-05-05T05:05:05+00:00 bis 2024-05-05T05:05:05+00:00\n"},
        {"a record that does not pass takes no part",
         {{{1, 1, 1999, 0, 0, 0}, 0, false, 404}, {{5, 5, 2024, 5, 5, 5}, 0, false, 200}},
         "Zeitraum (UTC): 2024-05-05T05:05:05+00:00 bis 2024-05-05T05:05:05+00:00\n"},
        {"no valid time: no span line", {{{1, 1, 1999, 0, 0, 0}, 0, true, 200}}, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        reset_filters();
        std::vector<log_entry> entries;
        for (const timed& t : r.records) {
            log_entry entry = blank_entry();
            entry.time = t.time;
            entry.utc_offset_minutes = t.offset_minutes;
            entry.status_code = t.status;
            // The time itself stays a well-formed date, so the mark alone has to keep the record
            // out of the span.
            if (t.invalid) entry.marks |= ENTRY_INVALID_TIME;
            entries.push_back(entry);
        }
        install_entries(entries);
        // Applied to every row, though only one row holds a 404 record. Each row keeps at least
        // one passing record, so the average line that the check below cuts at is printed.
        append_filter(status_filter{404, 1});
        const std::string output = capture_stdout(show_statistics);
        const std::string average = "Durchschnittliche Bytes pro Anfrage: 0\n";
        // Compares everything after the average line, so an empty span also proves that nothing
        // follows it.
        EXPECT_EQ(output.substr(output.find(average) + average.size()), r.span) << output;
    }
}

// A batch run counts past 2^31 records: every count is written whole, with
// the texts the dialogue's 32-bit counts get.
TEST_F(statistics, counts_past_32_bits_are_written_whole) {
    // The fields are set directly and need not agree with each other; ok and not_found together
    // exceed passing. 4294967296 is 2^32, which would read 0 if cut to 32 bits. The average is
    // 6000000000 / 3000000000 = 2, and with no instant given no span line follows.
    statistics_totals totals;
    totals.passing = 3000000000;
    totals.ok = 2500000000;
    totals.not_found = 4294967296;
    totals.server_errors = 1;
    totals.bytes = 6000000000;
    EXPECT_EQ(capture_stdout([&] { print_statistics(totals, 5000000000); }),
              "\nSTATISTIKEN\n"
              "    Gefilterte Einträge: 3000000000 von 5000000000\n"
              "    Erfolgreiche Anfragen (200): 2500000000\n"
              "    Nicht gefunden (404): 4294967296\n"
              "    Server-Fehler (5xx): 1\n"
              "    Gesamte übertragene Bytes: 6000000000\n"
              "    Durchschnittliche Bytes pro Anfrage: 2\n");
    EXPECT_EQ(capture_stdout([] { print_result_count(3000000000, 5000000000); }),
              "\n  ERGEBNIS: \n    3000000000 von 5000000000 Einträgen entsprechen den Filtern\n");
    // 2147483648 is one more than INT32_MAX, the smallest count that a signed 32-bit value cannot
    // hold.
    EXPECT_EQ(capture_stdout([] { print_table_total(stdout, 2147483648); }),
              "\nInsgesamt 2147483648 Einträge gefunden.\n");
}
