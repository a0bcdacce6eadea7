// A URL path or user agent longer than its record field reaches every view
// whole: the table, the rankings and the export.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console_input.h"
#include "menus/export_dialog.h"
#include "reports/entry_table.h"
#include "reports/rankings.h"
#include "test_support.h"
#include "timeline_rows.h"

namespace {

// A 4000-byte path, and two 600-byte user agents that differ only past
// their first 255 bytes, so that only their whole texts tell them apart.
const std::string LONG_PATH = "/" + std::string(3988, 'p') + "/etc/passwd";
const std::string AGENT_A = std::string(590, 'M') + " Agent/A.1";
const std::string AGENT_B = std::string(590, 'M') + " Agent/B.2";

std::string line_of(const std::string& target, const std::string& agent) {
    return "192.0.2.1 - - [10/Oct/2023:13:55:36 +0000] \"GET " + target +
           " HTTP/1.1\" 200 5 \"-\" \"" + agent + "\"\n";
}

class whole_texts : public in_temporary_directory {
   protected:
    void SetUp() override {
        in_temporary_directory::SetUp();
        install_entries({parsed_entry(line_of(LONG_PATH, AGENT_A)),
                         parsed_entry(line_of("/", AGENT_B)), parsed_entry(line_of("/", AGENT_A))});
    }
};

TEST_F(whole_texts, the_table_writes_them_whole) {
    const std::string table = capture_stdout([] { show_filtered_entries(0); });
    const std::string row = "192.0.2.1        | GET     | " + LONG_PATH + " | 200    | 5     | " +
                            AGENT_A + " | 10.10.2023 13:55:36\n";
    EXPECT_NE(table.find(row), std::string::npos);
    EXPECT_NE(table.find("| " + AGENT_B + " |"), std::string::npos);
}

TEST_F(whole_texts, the_ranking_counts_and_writes_the_whole_user_agent) {
    EXPECT_EQ(capture_stdout(show_top_user_agents),
              "\n=== TOP 20 USER AGENTS ===\n"
              "Rang | User Agent                          | Anzahl Anfragen\n"
              "-----|--------------------------------------|----------------\n"
              "1    | " +
                  AGENT_A + " | 2\n" + "2    | " + AGENT_B + " | 1\n" +
                  "\nInsgesamt 2 verschiedene User Agents gefunden.\n");
}

// Paths that fill the record's field or outgrow it by a byte, and two that
// differ only far past it: each is counted whole and apart.
TEST_F(whole_texts, the_ranking_counts_the_whole_url_path) {
    const std::string fills_field = "/" + std::string(1022, 'f');
    const std::string one_byte_over = fills_field + "o";
    const std::string other_end = LONG_PATH.substr(0, LONG_PATH.size() - 1) + "x";
    const std::string order[] = {LONG_PATH, fills_field, one_byte_over, other_end,
                                 LONG_PATH, "/",         fills_field,   LONG_PATH};
    std::vector<log_entry> entries;
    for (const std::string& path : order)
        entries.push_back(parsed_entry(line_of(path, "curl/8.0")));
    install_entries(entries);
    auto row = [](int rank, const std::string& path, int count) {
        return std::to_string(rank) + std::string(4 - std::to_string(rank).size(), ' ') + " | " +
               path + " | " + std::to_string(count) + "\n";
    };
    EXPECT_EQ(capture_stdout(show_top_url_paths),
              "\n=== TOP 20 URL-PFADE ===\n"
              "Rang | URL-Pfad                            | Anzahl Anfragen\n"
              "-----|--------------------------------------|----------------\n" +
                  row(1, LONG_PATH, 3) + row(2, fills_field, 2) + row(3, one_byte_over, 1) +
                  row(4, other_end, 1) + "5    | /                                  | 1\n" +
                  "\nInsgesamt 5 verschiedene URL-Pfade gefunden.\n");
}

TEST_F(whole_texts, the_export_keeps_every_byte) {
    capture_stdout([] { with_console_input("whole\n", export_filtered_entries); });
    const std::vector<csv_row> rows = read_timeline_csv(file_text("whole.csv"));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][4], LONG_PATH);
    EXPECT_EQ(rows[0][7], AGENT_A);
    EXPECT_EQ(rows[0][10], "192.0.2.1 GET " + LONG_PATH + " 200");
    EXPECT_EQ(rows[1][7], AGENT_B);
}

// Rows longer than a write block are written whole as well.
TEST_F(whole_texts, a_row_longer_than_a_write_block) {
    const std::string huge_path = "/" + std::string(3 << 19, 'h');
    install_entries(
        {parsed_entry(line_of(huge_path, "curl/8.0")), parsed_entry(line_of("/", "curl/8.0"))});
    capture_stdout([] { with_console_input("huge\n", export_filtered_entries); });
    const std::vector<csv_row> rows = read_timeline_csv(file_text("huge.csv"));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][4], huge_path);
    EXPECT_EQ(rows[1][4], "/");
}

}  // namespace
