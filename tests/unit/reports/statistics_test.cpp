#include "reports/statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/filter_set.h"
#include "test_support.h"

namespace {

struct traffic {
    int32_t status;
    int32_t bytes;
};

void install_traffic(const std::vector<traffic>& requests) {
    std::vector<log_entry> entries;
    for (const traffic& request : requests) {
        log_entry entry = blank_entry();
        entry.status_code = request.status;
        entry.bytes_sent = request.bytes;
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

        EXPECT_EQ(capture_stdout(show_statistics), "\nSTATISTIKEN\n" + r.expected);
    }
}

// The span runs from the earliest to the latest valid UTC instant of the
// passing records, whatever their order; records without a valid time and
// records that do not pass take no part, and without any the line is left
// out.
TEST_F(statistics, span_of_the_valid_instants) {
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
            if (t.invalid) entry.marks |= ENTRY_INVALID_TIME;
            entries.push_back(entry);
        }
        install_entries(entries);
        append_filter(status_filter{404, 1});
        const std::string output = capture_stdout(show_statistics);
        const std::string average = "Durchschnittliche Bytes pro Anfrage: 0\n";
        EXPECT_EQ(output.substr(output.find(average) + average.size()), r.span) << output;
    }
}
