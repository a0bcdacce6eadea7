// End-to-end checks of a run started with standard descriptors closed, as a
// careless cron line or a daemon starts it: the shell closes them, then
// starts the built program.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "program_run.h"

namespace {

constexpr char LOG_LINE[] =
    "192.0.2.10 - - [10/Oct/2023:13:55:36 +0200] \"GET /index.html HTTP/1.1\" 200 2326 \"-\" "
    "\"curl/8.0\"\n";
constexpr char CSV_HEADER[] =
    "datetime,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,user_agent,"
    "source_file,parsing_timestamp,message\n";

// The request for `args`, started through a shell that first closes the
// descriptors `closing` names ("1>&-" and the like).
child_request with_closed(const scratch_dir& scratch, const std::string& closing,
                          const std::vector<std::string>& args) {
    child_request run = program_request(scratch, args);
    std::vector<std::string> words = {"sh", "-c", "exec " + closing + "; exec \"$@\"", "sh",
                                      run.program};
    words.insert(words.end(), run.argv.begin() + 1, run.argv.end());
    run.program = "/bin/sh";
    run.argv = words;
    return run;
}

std::string file_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The export opened after the table must not take descriptor 1: the file
// holds the timeline alone, the table went nowhere.
TEST(closed_descriptors, an_export_never_takes_standard_output) {
    struct closed_case {
        const char* closing;
        const char* why;
    };
    const closed_case cases[] = {
        {"1>&-", "standard output closed"},
        {"0<&- 1>&- 2>&-", "all three closed"},
    };
    for (const closed_case& row : cases) {
        SCOPED_TRACE(row.why);
        scratch_dir scratch;
        ASSERT_TRUE(scratch.ok());
        std::ofstream(scratch.work() / "one.log") << LOG_LINE;
        child_result r = run_child(with_closed(
            scratch, row.closing, {"--table", "--count", "--export", "out.csv", "one.log"}));
        ASSERT_TRUE(r.exited) << describe_end(r, {});
        EXPECT_EQ(r.exit_status, 0);
        EXPECT_EQ(r.err, "");
        const std::string csv = file_text((scratch.work() / "out.csv").string());
        EXPECT_EQ(csv.rfind(CSV_HEADER, 0), 0u) << csv;
        EXPECT_EQ(csv.find("ERGEBNIS"), std::string::npos) << csv;
        EXPECT_NE(csv.find("\"/index.html\""), std::string::npos) << csv;
    }
}

}  // namespace
