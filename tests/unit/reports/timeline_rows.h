#ifndef VELDRASK_TESTS_UNIT_REPORTS_TIMELINE_ROWS_H
#define VELDRASK_TESTS_UNIT_REPORTS_TIMELINE_ROWS_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "timeline_csv.h"

// The data rows of an export file (header removed), after the strict check
// of the timeline CSV, reported as a gtest failure when it finds a fault.
inline std::vector<csv_row> read_timeline_csv(const std::string& text) {
    EXPECT_EQ(check_timeline_csv(text), "");
    std::vector<csv_row> rows;
    if (!read_csv_strict(text, rows).empty() || rows.empty()) return {};
    return {rows.begin() + 1, rows.end()};
}

#endif
