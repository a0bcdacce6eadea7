// The values of the batch mode's options, checked and turned into filters.
#ifndef VELDRASK_MAIN_OPTION_VALUES_H
#define VELDRASK_MAIN_OPTION_VALUES_H

#include <cstdint>

// Each appends one filter of its kind, made from the values after `option`,
// to the global filter set, as an exclusion when `is_exclude` is 1. On a bad
// value reports one "ERROR:" line that names the option and returns false,
// the set unchanged. The time takes two values, the others one.
bool append_status_option(const char* option, const char* const* values, int32_t is_exclude);
bool append_time_option(const char* option, const char* const* values, int32_t is_exclude);
bool append_method_option(const char* option, const char* const* values, int32_t is_exclude);
bool append_ip_option(const char* option, const char* const* values, int32_t is_exclude);
bool append_user_agent_option(const char* option, const char* const* values, int32_t is_exclude);
bool append_url_option(const char* option, const char* const* values, int32_t is_exclude);

// Reports one "ERROR:" line: `value` (escaped) is no value for `option`,
// which expects what `expected` says.
void report_bad_value(const char* option, const char* value, const char* expected);

// True when `file`, the file name after `option`, is not empty; else
// reports the empty value.
bool accept_file_value(const char* option, const char* file);

#endif
