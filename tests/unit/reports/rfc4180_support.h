#ifndef VELDRASK_TESTS_UNIT_REPORTS_RFC4180_SUPPORT_H
#define VELDRASK_TESTS_UNIT_REPORTS_RFC4180_SUPPORT_H

#include <string>
#include <vector>

// The records of a CSV text read strictly after RFC 4180, with LF as the
// line end: a quoted field must be closed and followed by a comma or the
// line end, a quote inside it must be doubled, an unquoted field holds no
// quote and no CR, and the text ends with a line end. `error` is empty
// exactly when the text is well-formed; then `rows` holds its fields.
struct csv_reading {
    std::vector<std::vector<std::string>> rows;
    std::string error;
};

csv_reading read_rfc4180(const std::string& text);

// Reads an export file strictly and checks, as gtest failures, what every
// timeline import relies on: the exact header, 11 fields in every row,
// and a valid ISO 8601 UTC time "YYYY-MM-DDTHH:MM:SS+00:00" as the
// datetime. Returns the data rows (header removed).
std::vector<std::vector<std::string>> read_timeline_csv(const std::string& text);

#endif
