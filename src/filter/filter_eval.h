#ifndef VELDRASK_FILTER_FILTER_EVAL_H
#define VELDRASK_FILTER_FILTER_EVAL_H

#include <cstdint>

#include "ingest/log_entry.h"

// -1 when a is earlier than b, 0 when equal, 1 when later; fields compared
// as they stand from year down to second.
int compare_times(log_time a, log_time b);

// 1 when the pattern's first 255 bytes occur in the text's first 511 bytes,
// ASCII letters compared without case; else 0. An empty pattern always occurs.
int search_in_string(const char* text, const char* pattern);

// Whether one category of the global filter set accepts the record field:
// no exclusion matches and the inclusions match as the mode asks. 1 or 0.
int status_code_matches(int32_t status_code);
int method_matches(const char* method);
int ip_address_matches(const char* ip_address);
int time_matches(log_time time);
int user_agent_matches(const char* user_agent);
int url_matches(const char* url_path);

// 1 when record `index` (0 <= index < total_entries) passes the filter set.
int passes_filter(int32_t index);

// The number of records that pass the filter set.
int32_t count_filtered_entries();

// Writes the indices of the records in [begin, end) that pass the filter
// set to `indices`, ascending, and returns how many there are. `indices`
// has room for end - begin of them. Views that walk every passing record
// take them a block at a time this way: it decides them as fast as
// count_filtered_entries does.
int32_t collect_filtered_entries(int32_t begin, int32_t end, int32_t* indices);

#endif
