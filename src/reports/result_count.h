// The result line: how many of the records pass the filters.
#ifndef VELDRASK_REPORTS_RESULT_COUNT_H
#define VELDRASK_REPORTS_RESULT_COUNT_H

#include <cstdint>

// Writes the result line of the status panel and of the batch --count on
// standard output: `passing` of `record_count` records pass.
void print_result_count(int64_t passing, int64_t record_count);

#endif
