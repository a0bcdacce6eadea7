#include "console/messages.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "test_support.h"

namespace {

// Like the progress line's erasing, writes where the errors go.
void write_erase_mark() {
    std::fputs("erased;", error_stream());
}

// Restores the voice and the hook of the program's start after each test.
class messages : public ::testing::Test {
   protected:
    void TearDown() override {
        set_message_voice(message_voice::dialogue);
        set_before_message(nullptr);
    }
};

}  // namespace

// Notices are written in both voices, reasons only in a batch run.
TEST_F(messages, the_voice_picks_the_stream_and_drops_information_in_a_batch_run) {
    const auto write_each_kind = [] {
        report_info("info %d\n", 1);
        report_notice("notice %d\n", 2);
        report_error("error %s\n", "a");
        report_reason("reason %s\n", "b");
    };
    EXPECT_EQ(error_stream(), stdout);
    EXPECT_EQ(capture_stdout(write_each_kind), "info 1\nnotice 2\nerror a\n");

    set_message_voice(message_voice::errors_only);
    EXPECT_EQ(error_stream(), stderr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(capture_stdout(write_each_kind), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "notice 2\nerror a\nreason b\n");
}

// The hook runs before each message written, never for one dropped, and
// not once it is taken away.
TEST_F(messages, the_hook_runs_before_every_message_written) {
    set_before_message(write_erase_mark);
    EXPECT_EQ(capture_stdout([] {
                  report_info("info\n");
                  report_error("error\n");
              }),
              "erased;info\nerased;error\n");

    set_message_voice(message_voice::errors_only);
    testing::internal::CaptureStderr();
    report_info("info\n");
    report_error("error\n");
    set_before_message(nullptr);
    report_error("plain\n");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "erased;error\nplain\n");
}
