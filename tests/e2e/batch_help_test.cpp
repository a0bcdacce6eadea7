// End-to-end checks of the batch mode's --help and --version, which answer
// without reading a log: each a run of the built program in a fresh
// directory.

#include <gtest/gtest.h>

#include <string>

#include "child_process.h"
#include "program_run.h"

namespace {

// The help, asked for anywhere on a batch command line, names every option.
TEST(batch_help, names_every_option) {
    scratch_dir scratch;
    ASSERT_TRUE(scratch.ok());
    child_result r = run_child(program_request(scratch, {"--count", "--help", "three.log"}));
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    for (const char* option :
         {"--status", "--method", "--ip", "--time", "--user-agent", "--url", "--not-", "--or",
          "--count", "--stats", "--top-ips", "--top-user-agents", "--table", "--export", " - "}) {
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    EXPECT_NE(r.out.find("Beispiele:"), std::string::npos);
}

// --version on a batch command line answers as it does alone.
TEST(batch_help, version_anywhere) {
    scratch_dir scratch;
    ASSERT_TRUE(scratch.ok());
    child_result alone = run_child(program_request(scratch, {"--version"}));
    child_result batch = run_child(program_request(scratch, {"--status", "1", "--version"}));
    ASSERT_TRUE(alone.exited && batch.exited);
    EXPECT_EQ(batch.exit_status, 0);
    EXPECT_EQ(batch.out, alone.out);
    EXPECT_EQ(batch.err, "");
}

}  // namespace
