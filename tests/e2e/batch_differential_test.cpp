// The batch mode against the dialogue: for a table of filter sets, the same
// log is loaded by the dialogue (the filters typed in, then the statistics,
// the three rankings, the timeline and the export chosen) and by one batch
// run with the same filters and the actions --count --stats --top-ips
// --top-user-agents --top-urls --timeline --export. Every report of the batch run must stand in the
// dialogue's transcript after the last filter was set, in order and byte for byte, and the two
// exports must agree in every field but the parsing time stamp.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "program_run.h"
#include "timeline_csv.h"

namespace fs = std::filesystem;

namespace {

enum class kind { status, method, ip, time, user_agent, url };

struct filter_spec {
    kind what;
    std::string value;  // for a time range its start, YYYY-MM-DDTHH:MM:SS
    std::string end;    // the end of a time range
    bool exclude;
};

// The mode the filters are combined in.
enum class mode { and_mode, or_mode, category_mode };

struct filter_set_case {
    const char* name;
    const char* why;
    mode combined;
    std::vector<filter_spec> filters;
    bool long_texts = false;  // the log also holds URLs and user agents longer than their fields
    // Copies of the log, one after the other: 130 hold 28470 records, which
    // fill the batch mode's window of 8192 three times over, so that two
    // full windows follow each other in the same block.
    int copies = 1;
};

// How each kind is typed: its item in the filter-setting menu and its option.
struct kind_row {
    kind what;
    int item;
    const char* option;
};

constexpr kind_row KINDS[] = {
    {kind::status, 1, "status"},         {kind::ip, 2, "ip"},         {kind::time, 3, "time"},
    {kind::user_agent, 4, "user-agent"}, {kind::method, 5, "method"}, {kind::url, 6, "url"},
};

const kind_row& row_of(kind what) {
    for (const kind_row& row : KINDS) {
        if (row.what == what) return row;
    }
    return KINDS[0];
}

filter_spec include(kind what, std::string value) {
    return {what, std::move(value), "", false};
}
filter_spec exclude(kind what, std::string value) {
    return {what, std::move(value), "", true};
}
filter_spec time_range(std::string from, std::string to, bool is_exclude) {
    return {kind::time, std::move(from), std::move(to), is_exclude};
}

const filter_set_case CASES[] = {
    {"no_filter", "no filter at all", mode::and_mode, {}},
    {"no_filter_or", "no filter at all, OR mode", mode::or_mode, {}},
    {"status", "one inclusion", mode::and_mode, {include(kind::status, "404")}},
    {"scanner_404",
     "inclusion with exclusions in two other categories",
     mode::and_mode,
     {include(kind::status, "404"), exclude(kind::ip, "198.51.100.150"),
      exclude(kind::url, "apple-touch-icon")}},
    {"scanner_404_or",
     "the same in OR mode",
     mode::or_mode,
     {include(kind::status, "404"), exclude(kind::ip, "198.51.100.150"),
      exclude(kind::url, "apple-touch-icon")}},
    {"or_exclusion_other_category",
     "OR mode: an address excluded beside a status included",
     mode::or_mode,
     {include(kind::status, "404"), exclude(kind::ip, "203.0.113.17")}},
    {"exclusions_only",
     "exclusions in three categories and no inclusion",
     mode::and_mode,
     {exclude(kind::user_agent, "bot"), exclude(kind::method, "POST"),
      exclude(kind::status, "200")}},
    {"exclusions_only_or",
     "the same in OR mode",
     mode::or_mode,
     {exclude(kind::user_agent, "bot"), exclude(kind::method, "POST"),
      exclude(kind::status, "200")}},
    {"time_range",
     "a time range, both ends included",
     mode::and_mode,
     {time_range("2025-01-18T00:00:00", "2025-01-18T12:00:00", false)}},
    {"time_range_excluded_or",
     "an excluded time range beside a status inclusion, OR mode",
     mode::or_mode,
     {time_range("2025-01-19T00:00:00", "2025-01-19T23:59:59", true), include(kind::status, "404"),
      include(kind::status, "500")}},
    {"time_range_reversed",
     "a range whose start lies after its end matches nothing",
     mode::and_mode,
     {time_range("2025-01-19T00:00:00", "2025-01-18T00:00:00", false)}},
    {"texts_and",
     "method and URL inclusions in AND mode",
     mode::and_mode,
     {include(kind::method, "get"), include(kind::url, "wp-"), include(kind::url, "login")}},
    {"texts_or",
     "user-agent inclusions in OR mode, one URL excluded",
     mode::or_mode,
     {include(kind::user_agent, "curl"), include(kind::user_agent, "python"),
      exclude(kind::url, ".env")}},
    {"long_url_searched_whole",
     "a URL text found only past the field's first bytes",
     mode::and_mode,
     {include(kind::url, "/etc/passwd")},
     true},
    {"long_user_agent_excluded_or",
     "a long user agent excluded by its end, OR mode",
     mode::or_mode,
     {include(kind::status, "404"), include(kind::url, "passwd"),
      exclude(kind::user_agent, "evilscan")},
     true},
    {"long_pattern",
     "a 300-byte URL text matches only the URL that holds all of it",
     mode::and_mode,
     {include(kind::url, std::string(296, 'A') + "/etc")},
     true},
    {"category_two_addresses_in_a_window",
     "KATEGORIE mode: two addresses, one of them a block, within a time window",
     mode::category_mode,
     {include(kind::ip, "203.0.113.17"), include(kind::ip, "198.51.100.0/24"),
      time_range("2025-01-18T00:00:00", "2025-01-19T12:00:00", false)}},
    {"category_exclusions_and_texts",
     "KATEGORIE mode: inclusions in three categories, exclusions in two others",
     mode::category_mode,
     {include(kind::status, "404"), include(kind::status, "200"), include(kind::method, "get"),
      include(kind::user_agent, "curl"), include(kind::user_agent, "mozilla"),
      exclude(kind::url, ".env"), exclude(kind::ip, "2001:db8::/32")},
     true},
    {"cidr_blocks",
     "address blocks of both families included and excluded, OR mode",
     mode::or_mode,
     {include(kind::ip, "203.0.113.0/24"), include(kind::ip, "2001:db8::/32"),
      exclude(kind::ip, "203.0.113.17/32"), include(kind::status, "500")}},
    {"cidr_everything",
     "a /0 block holds every IPv4 client and no IPv6 one",
     mode::and_mode,
     {include(kind::ip, "0.0.0.0/0")}},
    {"many_windows",
     "a log that fills several windows of the batch mode: counts, rankings and rows add up",
     mode::and_mode,
     {},
     true,
     130},
    {"many_windows_filtered",
     "the same under exclusions and inclusions in OR mode, long texts among them",
     mode::or_mode,
     {include(kind::status, "404"), include(kind::url, "passwd"),
      exclude(kind::user_agent, "evilscan"), exclude(kind::ip, "192.0.2.199")},
     true,
     130},
};

// Lines whose URL path (4000 bytes) or user agent (600 bytes) outgrows its
// field, the interesting text at the end.
std::string long_text_lines() {
    const std::string url = "/" + std::string(3988, 'A') + "/etc/passwd";
    const std::string agent = std::string(586, 'M') + " evilscan/1.0";
    return "203.0.113.9 - - [19/Jan/2025:10:00:00 +0100] \"GET " + url +
           " HTTP/1.1\" 404 153 \"-\" \"curl/8.5.0\"\n"
           "203.0.113.9 - - [19/Jan/2025:10:00:01 +0100] \"GET /login HTTP/1.1\" 404 153 "
           "\"-\" \"" +
           agent +
           "\"\n"
           "198.51.100.7 - - [19/Jan/2025:10:00:02 +0100] \"GET " +
           url + " HTTP/1.1\" 200 9 \"-\" \"" + agent + "\"\n";
}

// What the dialogue is given: the filters typed into the filter-setting
// menu, the mode, then the statistics, the rankings, the timeline and the export to
// dialogue.csv, and the end.
std::string dialogue_input(const filter_set_case& c) {
    std::string in = "1\n1\n";
    for (const filter_spec& f : c.filters) {
        in += std::to_string(row_of(f.what).item) + "\n";
        if (f.what == kind::time) {
            // Year, month, day, hour, minute, second of each end.
            for (const std::string& t : {f.value, f.end}) {
                for (auto [at, length] :
                     {std::pair{0, 4}, {5, 2}, {8, 2}, {11, 2}, {14, 2}, {17, 2}}) {
                    in += std::to_string(std::stoi(t.substr(at, length))) + "\n";
                }
            }
        } else {
            in += f.value + "\n";
        }
        in += f.exclude ? "2\n" : "1\n";
    }
    in += "7\n";
    if (c.combined == mode::or_mode) in += "3\n2\n";
    if (c.combined == mode::category_mode) in += "3\n4\n";
    in += "6\n3\n2\n3\n4\n6\n7\n2\ndialogue\n5\n4\n";
    return in;
}

std::vector<std::string> batch_args(const filter_set_case& c) {
    std::vector<std::string> args;
    if (c.combined == mode::or_mode) args.push_back("--or");
    if (c.combined == mode::category_mode) args.push_back("--or-within");
    for (const filter_spec& f : c.filters) {
        args.push_back(std::string(f.exclude ? "--not-" : "--") + row_of(f.what).option);
        args.push_back(f.value);
        if (f.what == kind::time) args.push_back(f.end);
    }
    for (const char* action :
         {"--count", "--stats", "--top-ips", "--top-user-agents", "--top-urls", "--timeline"}) {
        args.push_back(action);
    }
    for (const char* arg : {"--export", "dialogue.csv", "access.log"}) args.push_back(arg);
    return args;
}

// The reports of a batch run, each from its first byte to the next one's.
std::vector<std::string> report_pieces(const std::string& out) {
    std::vector<std::size_t> starts;
    for (const char* marker :
         {"\n  ERGEBNIS: \n", "\nSTATISTIKEN\n", "\n=== TOP 20 IP-ADRESSEN ===\n",
          "\n=== TOP 20 USER AGENTS ===\n", "\n=== TOP 20 URL-PFADE ===\n",
          "\n=== ZEITVERLAUF (ANFRAGEN PRO "}) {
        starts.push_back(out.find(marker));
    }
    // The export's line has no marker at its start.
    std::size_t exported = out.find(" Logeinträge erfolgreich");
    starts.push_back(exported == std::string::npos ? exported : out.rfind('\n', exported) + 1);
    std::vector<std::string> pieces;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        std::size_t end = k + 1 < starts.size() ? starts[k + 1] : out.size();
        if (starts[k] == std::string::npos || end == std::string::npos || end < starts[k]) {
            return {};
        }
        pieces.push_back(out.substr(starts[k], end - starts[k]));
    }
    return pieces;
}

// Where the transcript stands after the last change of the filter set.
std::size_t after_last_change(const std::string& transcript) {
    std::size_t last = 0;
    for (const char* mark : {"hinzugefügt. Total: ", ">Filter-Modus auf OR gesetzt.",
                             ">Filter-Modus auf KATEGORIE gesetzt."}) {
        std::size_t at = transcript.rfind(mark);
        if (at != std::string::npos && at > last) last = at;
    }
    return last;
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

constexpr std::size_t PARSING_TIMESTAMP_COLUMN = 9;

// The rows of an export with the parsing time stamps, which tell only when
// the line was read, left out.
std::vector<csv_row> rows_without_parsing_time(const std::string& csv) {
    std::vector<csv_row> rows;
    std::string fault = read_csv_strict(csv, rows);
    EXPECT_EQ(fault, "");
    for (std::size_t k = 1; k < rows.size(); ++k) {
        if (rows[k].size() > PARSING_TIMESTAMP_COLUMN) rows[k][PARSING_TIMESTAMP_COLUMN].clear();
    }
    return rows;
}

std::string case_name(const testing::TestParamInfo<filter_set_case>& info) {
    return info.param.name;
}

const fs::path SAMPLE_LOG = fs::path(VELDRASK_E2E_DIR) / ".." / ".." / "examples" / "access.log";

class batch_against_dialogue : public testing::TestWithParam<filter_set_case> {};

TEST_P(batch_against_dialogue, same_reports_and_export) {
    const filter_set_case& c = GetParam();
    SCOPED_TRACE(c.why);
    scratch_dir dialogue_dir, batch_dir;
    ASSERT_TRUE(dialogue_dir.ok() && batch_dir.ok());
    const std::string copy = read_file(SAMPLE_LOG) + (c.long_texts ? long_text_lines() : "");
    std::string log;
    for (int k = 0; k < c.copies; ++k) log += copy;
    write_file(dialogue_dir.work() / "access.log", log);
    write_file(batch_dir.work() / "access.log", log);

    child_request dialogue = program_request(dialogue_dir, {"access.log"});
    dialogue.input = dialogue_input(c);
    child_result talked = run_child(dialogue);
    ASSERT_TRUE(talked.exited && talked.exit_status == 0) << describe_end(talked, dialogue);
    child_result batch = run_child(program_request(batch_dir, batch_args(c)));
    ASSERT_TRUE(batch.exited && batch.exit_status == 0) << batch.err;
    EXPECT_EQ(batch.err, "");

    std::vector<std::string> pieces = report_pieces(batch.out);
    ASSERT_EQ(pieces.size(), 7u) << batch.out;
    std::size_t at = after_last_change(talked.out);
    for (const std::string& piece : pieces) {
        std::size_t found = talked.out.find(piece, at);
        ASSERT_NE(found, std::string::npos) << "the dialogue has no\n" << piece;
        at = found + piece.size();
    }

    std::string talked_csv = read_file(dialogue_dir.work() / "dialogue.csv");
    std::string batch_csv = read_file(batch_dir.work() / "dialogue.csv");
    ASSERT_FALSE(batch_csv.empty());
    EXPECT_EQ(rows_without_parsing_time(batch_csv), rows_without_parsing_time(talked_csv));
}

INSTANTIATE_TEST_SUITE_P(filter_sets, batch_against_dialogue, testing::ValuesIn(CASES), case_name);

}  // namespace
