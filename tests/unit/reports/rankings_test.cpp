/*
 * Compares the printed rankings of addresses and user agents with expected text, byte for byte. A
 * test builds log entries in memory, passes them to install_entries, sets filters with
 * append_filter and captures what show_top_x_ips or show_top_user_agents writes to stdout. Those
 * two functions take no arguments, so the installed records and the filters are state that must be
 * in place before the call. A higher count ranks first, and equal counts keep the order in which
 * passing records first brought them. The expected text is written by hand, except where
 * value_tally and print_ranking supply it.
 */
#include "reports/rankings.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "entry_fields.h"
#include "filter/filter_set.h"
#include "ingest/log_store.h"
#include "reports/value_tally.h"
#include "test_support.h"

namespace {

// Held as std::string so that a test can append literals and built rows to it with a plain +.
const std::string IP_HEAD =
    "\n=== TOP 20 IP-ADRESSEN ===\n"
    "Rang | IP-Adresse       | Anzahl Anfragen\n"
    "-----|------------------|----------------\n";
const std::string AGENT_HEAD =
    "\n=== TOP 20 USER AGENTS ===\n"
    "Rang | User Agent                          | Anzahl Anfragen\n"
    "-----|--------------------------------------|----------------\n";

// The defaults give a 200 record with an empty agent, so a test names only the fields it varies;
// everything else stays as blank_entry sets it.
log_entry request_from(const std::string& ip, const std::string& agent = "", int32_t status = 200) {
    log_entry entry = blank_entry();
    set_field(entry.ip_address, ip);
    set_field(entry.user_agent, agent);
    entry.status_code = status;
    return entry;
}

std::string ip_row(int rank, const std::string& ip, int count) {
    char row[128];
    std::snprintf(row, sizeof row, "%-4d | %-16s | %d\n", rank, ip.c_str(), count);
    return row;
}

}  // namespace

class rankings : public veldrask_test {};

TEST_F(rankings, ties_ranked_by_first_passing_appearance) {
    // 10.0.0.9 appears first but only in a record that does not pass, so
    // among the two addresses with 5 passing requests 10.0.0.2 was met first.
    std::vector<log_entry> entries = {request_from("10.0.0.9", "", 404)};
    for (int i = 0; i < 5; ++i) {
        entries.push_back(request_from("10.0.0.2"));
        entries.push_back(request_from("10.0.0.9"));
    }
    for (int i = 0; i < 6; ++i) entries.push_back(request_from("10.0.0.3"));
    entries.push_back(request_from("10.0.0.4"));
    install_entries(entries);
    append_filter(status_filter{404, 1});

    EXPECT_EQ(capture_stdout(show_top_x_ips),
              IP_HEAD +
                  "1    | 10.0.0.3         | 6\n"
                  "2    | 10.0.0.2         | 5\n"
                  "3    | 10.0.0.9         | 5\n"
                  "4    | 10.0.0.4         | 1\n"
                  "\nInsgesamt 4 verschiedene IP-Adressen gefunden.\n");
}

TEST_F(rankings, twenty_rows_and_the_true_distinct_count) {
    struct row {
        const char* why;
        int distinct_singles;  // addresses seen once each, before the busy one
        int busy_requests;     // requests of 10.255.255.255, all after the singles
        int expected_distinct;
    };
    // The first row cuts 25 tied addresses down to 20 lines while the total still says 25. The
    // second has 1500 singles and one busy address, so 1501 distinct values, and the busy one must
    // be found although it comes last.
    const row rows[] = {
        {"25 distinct values: 20 rows, summary 25", 25, 0, 25},
        {"busiest first met after the thousandth value still ranks first", 1500, 7, 1501},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<log_entry> entries;
        for (int i = 0; i < r.distinct_singles; ++i) {
            // Splitting i over the last two parts keeps the addresses distinct beyond 256: i =
            // 1499 gives 10.0.5.219.
            entries.push_back(
                request_from("10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256)));
        }
        for (int i = 0; i < r.busy_requests; ++i) entries.push_back(request_from("10.255.255.255"));
        install_entries(entries);

        std::string expected = IP_HEAD;
        int rank = 1;
        if (r.busy_requests > 0) expected += ip_row(rank++, "10.255.255.255", r.busy_requests);
        // The singles all tie at 1, so they follow in the order they were added. With the busy
        // address at rank 1 they fill ranks 2 to 20 from i = 0 to 18; without it i runs to 19. A
        // new row therefore needs at least 20 distinct values in all.
        for (int i = 0; rank <= 20; ++i, ++rank) {
            expected +=
                ip_row(rank, "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), 1);
        }
        expected += "\nInsgesamt " + std::to_string(r.expected_distinct) +
                    " verschiedene IP-Adressen gefunden.\n";
        EXPECT_EQ(capture_stdout(show_top_x_ips), expected);
    }
}

// The address ranking counts the numbers the records hold; the same
// ranking through the tally of the texts, as a streaming run counts them,
// is its reference.
TEST_F(rankings, address_numbers_rank_as_the_texts_do) {
    // Lengths on both sides of 8 and 16 bytes, shared first bytes, and
    // addresses that differ only in their last byte.
    const std::vector<std::string> pool = {"10.0.0.1",
                                           "10.0.0.10",
                                           "10.0.0.100",
                                           "192.168.100.200",
                                           "2001:db8::1",
                                           "2001:db8:0:0:0:0:0:1",
                                           "2001:db8:0:0:0:ff00:42:8329",
                                           "2001:db8:0:0:0:ff00:42:8328",
                                           "",
                                           "unknown"};
    std::vector<log_entry> entries;
    for (int i = 0; i < 3000; ++i) {
        // A mix that puts each address's first appearance in and out of the
        // passing records.
        const std::size_t pick = (static_cast<std::size_t>(i) * 7 + i / 13) % pool.size();
        entries.push_back(request_from(pool[pick], "", i % 3 == 0 ? 404 : 200));
    }
    ip_filter by_address{};
    set_field(by_address.ip_address, "2001:db8:0:0:0:ff00:42:8329");
    struct filter_case {
        const char* why;
        std::function<void()> set;
    };
    const filter_case cases[] = {
        {"no filter", [] {}},
        {"a status excluded",
         [] {
             append_filter(status_filter{404, 1});
         }},
        {"a status included",
         [] {
             append_filter(status_filter{404, 0});
         }},
        {"an address excluded",
         [&] {
             // The filter is captured by reference and completed here, when the case is run.
             by_address.is_exclude = 1;
             append_filter(by_address);
         }},
    };
    install_entries(entries);
    value_tally tally;
    for (const filter_case& c : cases) {
        SCOPED_TRACE(c.why);
        // The records stay installed for all cases; only the filters change, so those of the case
        // before must go first.
        reset_filters();
        c.set();
        // The record count is an upper bound for the adds, whatever the filter lets through.
        tally.reset(static_cast<std::size_t>(total_entries));
        tally_passing_entries(tally, ranked_field::ip_address);
        const std::string by_texts =
            capture_stdout([&] { print_ranking(tally, ranked_field::ip_address); });
        EXPECT_EQ(capture_stdout(show_top_x_ips), by_texts);
        EXPECT_EQ(capture_stdout(show_top_x_ips), by_texts) << "a second ranking starts afresh";
    }
}

// The empty agent is a value like any other and ranks first with 3. "Mozilla/5.0" and
// "mozilla/5.0" differ in one letter's case and are counted apart, 2 and 1. The 200-character
// agent is printed uncut and ranks below "mozilla/5.0", with the same count, because it was met
// later.
TEST_F(rankings, user_agents_compared_byte_for_byte) {
    std::string long_agent(200, 'a');
    install_entries({request_from("1", "Mozilla/5.0"), request_from("1", ""),
                     request_from("1", "mozilla/5.0"), request_from("1", ""),
                     request_from("1", "Mozilla/5.0"), request_from("1", long_agent),
                     request_from("1", "")});

    EXPECT_EQ(capture_stdout(show_top_user_agents),
              AGENT_HEAD +
                  "1    |                                    | 3\n"
                  "2    | Mozilla/5.0                        | 2\n"
                  "3    | mozilla/5.0                        | 1\n"
                  "4    | " +
                  long_agent +
                  " | 1\n"
                  "\nInsgesamt 4 verschiedene User Agents gefunden.\n");
}

// The only record is filtered out, so the message takes the place of both the rows and the total
// line, while the heading is still printed.
TEST_F(rankings, nothing_passing_gives_the_empty_message) {
    install_entries({request_from("10.0.0.1", "curl/8.0", 404)});
    append_filter(status_filter{404, 1});

    EXPECT_EQ(capture_stdout(show_top_x_ips),
              IP_HEAD + "Keine IP-Adressen in den gefilterten Daten gefunden.\n");
    EXPECT_EQ(capture_stdout(show_top_user_agents),
              AGENT_HEAD + "Keine User Agents in den gefilterten Daten gefunden.\n");
}
