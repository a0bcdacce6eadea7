// Text from a log or typed into a filter reaches the terminal with every
// byte that could steer it written as \xHH, in every view that shows it;
// the export keeps every byte as it came.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "filter/filter_set.h"
#include "menu_test_support.h"
#include "menus/export_dialog.h"
#include "menus/status_panel.h"
#include "reports/entry_table.h"
#include "reports/rankings.h"
#include "test_support.h"
#include "timeline_csv.h"

namespace {

// `raw` holds the bytes as they stand in a log, `written` what the terminal should get: two
// upper-case hex digits for each escaped byte, with printable neighbours left alone. The four
// bytes of "\x1b[2J" thus become seven characters.
struct byte_kind {
    const char* why;
    std::string raw;
    std::string written;
};

// Multi-byte characters are escaped byte by byte. The CSI texts are split into two literals
// because a hex escape takes in as many hex digits as follow it: "\x9b31m" in one piece would read
// 31 as part of the escape.
const byte_kind KINDS[] = {
    {"an escape sequence, ESC below 0x20", "\x1b[2J", "\\x1B[2J"},
    {"line feed and carriage return", "\n\r", "\\x0A\\x0D"},
    {"DEL", "\x7f", "\\x7F"},
    {"a C1 control in UTF-8 (CSI)",
     "\xc2\x9b"
     "31m",
     "\\xC2\\x9B31m"},
    {"a bidirectional override", "\xe2\x80\xae", "\\xE2\\x80\\xAE"},
    {"a bidirectional isolate", "\xe2\x81\xa6", "\\xE2\\x81\\xA6"},
};

// The texts of one record, each with the byte kind inside.
struct texts {
    std::string ip;
    std::string url;
    std::string agent;
};

// Serves for the raw and the written form alike, so record and expectation differ just in the
// kind. The kind sits inside the IP address and the URL, with DEL giving "/a\x7Fb" as the written
// URL, and at the end of the agent.
texts with_kind(const std::string& kind) {
    return {"10.0." + kind + "1", "/a" + kind + "b", "agent " + kind};
}

log_entry record_of(const texts& t) {
    log_entry entry = blank_entry();
    std::snprintf(entry.ip_address, sizeof entry.ip_address, "%s", t.ip.c_str());
    std::snprintf(entry.url_path, sizeof entry.url_path, "%s", t.url.c_str());
    std::snprintf(entry.user_agent, sizeof entry.user_agent, "%s", t.agent.c_str());
    std::snprintf(entry.source_file, sizeof entry.source_file, "%s", "access.log");
    entry.status_code = 200;
    entry.body_bytes.set(5);
    // The order is day, month, year, hour, minute, second, which table_row spells out as
    // "05.03.2024 07:08:09".
    entry.time = {5, 3, 2024, 7, 8, 9};
    return entry;
}

// The table row of the record, padded by the width of what is written.
std::string table_row(const texts& written) {
    // The widths are minimums counted on the escaped text. With DEL the address "10.0.\x7F1" has
    // 10 characters and gets 6 spaces, while the CSI address has 17 and is written whole, without
    // padding.
    char row[512];
    std::snprintf(row, sizeof row, "%-16s | %-7s | %-22s | %-6d | %-5d | %-36s | %s\n",
                  written.ip.c_str(), "GET", written.url.c_str(), 200, 5, written.agent.c_str(),
                  "05.03.2024 07:08:09");
    return row;
}

// The rank and the count are both 1, because the test installs a single record. The width differs
// by ranking: 16 for addresses, 34 for user agents.
std::string ranking_row(const std::string& written, int width) {
    char row[256];
    std::snprintf(row, sizeof row, "%-4d | %-*s | %d\n", 1, width, written.c_str(), 1);
    return row;
}

using escaped_views = in_temporary_directory;

TEST_F(escaped_views, every_view_escapes_each_kind_and_the_csv_keeps_it) {
    for (const byte_kind& kind : KINDS) {
        SCOPED_TRACE(kind.why);
        reset_filters();
        const texts raw = with_kind(kind.raw);
        const texts written = with_kind(kind.written);
        install_entries({record_of(raw)});

        const std::string table = capture_stdout([] { show_filtered_entries(0); });
        EXPECT_NE(table.find(table_row(written)), std::string::npos) << table;
        const std::string panel = capture_stdout(show_status);
        EXPECT_NE(panel.find("PREVIEW:\n\nLOGDATEN:\n"), std::string::npos);
        EXPECT_NE(panel.find(table_row(written)), std::string::npos) << panel;
        const std::string ips = capture_stdout(show_top_x_ips);
        EXPECT_NE(ips.find(ranking_row(written.ip, 16)), std::string::npos) << ips;
        const std::string agents = capture_stdout(show_top_user_agents);
        EXPECT_NE(agents.find(ranking_row(written.agent, 34)), std::string::npos) << agents;
        // Finding the escaped row does not rule out a raw copy elsewhere in the same view, hence
        // this second search. Line feed and carriage return are looked for as a pair, since a view
        // has line feeds of its own.
        for (const std::string& view : {table, panel, ips, agents}) {
            EXPECT_EQ(view.find(kind.raw), std::string::npos) << "a raw byte reached the terminal";
        }

        // The typed line answers the export's question for a name, and the file is then read as
        // evidence.csv. The outer capture keeps the dialog's own output out of the test log.
        capture_stdout([] { with_console_input("evidence\n", export_filtered_entries); });
        std::vector<csv_row> rows;
        ASSERT_EQ(read_csv_strict(file_text("evidence.csv"), rows), "");
        // Two rows are expected even when the texts contain a line feed, so a line break inside a
        // field must not start a new row. The check also guards the access to rows[1].
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[1][2], raw.ip);
        EXPECT_EQ(rows[1][4], raw.url);
        EXPECT_EQ(rows[1][7], raw.agent);
        // This column joins address, method, URL and status into one text, and the raw bytes have
        // to survive there too.
        EXPECT_EQ(rows[1][10], raw.ip + " GET " + raw.url + " 200");
    }
}

TEST_F(escaped_views, the_panel_escapes_each_kind_in_the_patterns) {
    install_entries({blank_entry()});
    for (const byte_kind& kind : KINDS) {
        SCOPED_TRACE(kind.why);
        reset_filters();
        add_method("G" + kind.raw, 1);
        add_ip("10.0." + kind.raw, 1);
        add_user_agent("bot" + kind.raw, 1);
        add_url("/x" + kind.raw, 0);
        // The second URL makes the panel join two patterns, which shows that the escaping stays
        // inside the first pair of quotes.
        add_url("/y", 0);
        const std::string panel = capture_stdout(show_status);
        const std::string& w = kind.written;
        // The filters added with 1 are exclusions and appear behind "!", the URLs added with 0 are
        // inclusions. With DEL the first line reads "Request-Method: !(G\x7F)".
        for (const std::string& line :
             {"Request-Method: !(G" + w + ")\n", "IP-Adresse: !(10.0." + w + ")\n",
              "UserAgent: !(\"bot" + w + "\")\n", "Payload/Pfad: (\"/x" + w + "\" AND \"/y\")\n"}) {
            EXPECT_NE(panel.find(line), std::string::npos) << line << panel;
        }
        EXPECT_EQ(panel.find(kind.raw), std::string::npos) << "a raw byte reached the terminal";
    }
}

}  // namespace
