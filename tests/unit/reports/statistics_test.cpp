/*
 * Runs a table of request sets through show_statistics and compares the complete printed text,
 * labels and line order included. For each case the filters are reset, the record store is
 * replaced, the case's own filters are appended and only then is the output captured, so no case
 * depends on the one before it.
 */
#include "reports/statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filter/filter_set.h"
#include "test_support.h"

namespace {

// The two fields that the cases vary; install_traffic takes everything else from blank_entry.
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
    // Worked numbers: 301 / 3 leaves a remainder of 1 and prints 100. In the third case the filter
    // drops the 302 record with its 5 bytes, leaving 3 * 2147483647 = 6442450941, which a 32-bit
    // sum could not hold. In the last case no record has status 999, so the average line, which
    // would divide by zero, is expected to be absent.
    const row rows[] = {
        {"201 and 302 only pass, 499 is no server error, 500, 503 and 600 are",
         {{200, 0}, {404, 0}, {201, 0}, {302, 0}, {499, 0}, {500, 0}, {503, 0}, {600, 0}},
         {},
         "    Gefilterte Einträge: 8 von 8\n"
         "    Erfolgreiche Anfragen (200): 1\n"
         "    Nicht gefunden (404): 1\n"
         "    Server-Fehler (5xx): 3\n"
         "    Gesamte übertragene Bytes: 0\n"
         "    Durchschnittliche Bytes pro Anfrage: 0\n"},
        {"the average is cut toward zero",
         {{200, 100}, {200, 100}, {200, 101}},
         {},
         "    Gefilterte Einträge: 3 von 3\n"
         "    Erfolgreiche Anfragen (200): 3\n"
         "    Nicht gefunden (404): 0\n"
         "    Server-Fehler (5xx): 0\n"
         "    Gesamte übertragene Bytes: 301\n"
         "    Durchschnittliche Bytes pro Anfrage: 100\n"},
        {"only passing records count; the sum goes past 2^31 exactly",
         {{200, 2147483647}, {404, 2147483647}, {500, 2147483647}, {302, 5}},
         {{302, 1}},
         "    Gefilterte Einträge: 3 von 4\n"
         "    Erfolgreiche Anfragen (200): 1\n"
         "    Nicht gefunden (404): 1\n"
         "    Server-Fehler (5xx): 1\n"
         "    Gesamte übertragene Bytes: 6442450941\n"
         "    Durchschnittliche Bytes pro Anfrage: 2147483647\n"},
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
        // The fixture resets filters only around the whole test, so a filter appended by one case
        // would otherwise still apply in the next.
        reset_filters();
        install_traffic(r.requests);
        for (const status_filter& filter : r.status_filters) append_filter(filter);

        EXPECT_EQ(capture_stdout(show_statistics), "\nSTATISTIKEN\n" + r.expected);
    }
}
