#ifndef VELDRASK_TESTS_SUPPORT_TIMELINE_CSV_H
#define VELDRASK_TESTS_SUPPORT_TIMELINE_CSV_H

#include <string>
#include <string_view>
#include <vector>

using csv_row = std::vector<std::string>;

// Reads CSV text strictly by RFC 4180, with "\n" as the record end (the
// export's line end): every record ends with "\n", the last one included;
// a field is either quoted ("" stands for one quote; commas and line ends
// may appear inside) or holds no quote, CR or LF at all; after a closing
// quote only a comma or the record end may follow. Returns "" and fills
// `rows`, or returns what is wrong and where.
std::string read_csv_strict(std::string_view text, std::vector<csv_row>& rows);

// "" when `text` is YYYY-MM-DDTHH:MM:SS+00:00 naming a real UTC time that
// Timesketch's reader takes (years 1700 to 9999), else why not.
std::string check_timeline_datetime(std::string_view text);

// Checks a file written by the timeline export: strict CSV as above, the
// exact header, 11 fields in every row, and in every data row a datetime of
// the form YYYY-MM-DDTHH:MM:SS+00:00 that is a real UTC time. Returns "" or
// the first fault found.
std::string check_timeline_csv(std::string_view text);

#endif
