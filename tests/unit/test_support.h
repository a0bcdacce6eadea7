#ifndef VELDRASK_TESTS_UNIT_TEST_SUPPORT_H
#define VELDRASK_TESTS_UNIT_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ingest/log_entry.h"

// A record with every text empty and every number zero, timestamps fixed,
// ready for a test to set the fields it cares about.
log_entry blank_entry();

// The record the parser makes of `line` (source "access.log"), texts longer
// than their fields kept beside the store; a line that does not fit fails
// the test.
log_entry parsed_entry(const std::string& line);

// The bytes of the file at `path`, empty when it cannot be read.
std::string file_text(const std::string& path);

// Replaces the record store with a copy of `entries` (capacity = size, at
// least 1) without any console output, and decides the filters over it;
// the long texts kept for them stay.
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

// The same, and each test runs in a fresh temporary directory of its own,
// the working directory, removed afterwards.
class in_temporary_directory : public veldrask_test {
   protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path dir_;

   private:
    std::filesystem::path previous_;
};

#endif
