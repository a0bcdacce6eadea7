#ifndef VELDRASK_TESTS_UNIT_TEST_SUPPORT_H
#define VELDRASK_TESTS_UNIT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ingest/log_entry.h"

// A record with every text empty and every number zero, timestamps fixed,
// ready for a test to set the fields it cares about.
log_entry blank_entry();

// Replaces the record store with a copy of `entries` (capacity = size, at
// least 1) without any console output; the long texts kept for them stay.
void install_entries(const std::vector<log_entry>& entries);

// Everything `action` writes to standard output.
std::string capture_stdout(const std::function<void()>& action);

// Runs `action` with the console reading `input` instead of standard input;
// an end_of_input thrown by `action` passes through.
void with_console_input(const std::string& input, const std::function<void()>& action);

// Resets the four globals (empty store, empty filter set in AND mode),
// releases the long texts and forgets the loaded files before and after
// every test.
class veldrask_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

#endif
