#ifndef VELDRASK_REPORTS_CIVIL_TIME_H
#define VELDRASK_REPORTS_CIVIL_TIME_H

#include <cstdint>

#include "ingest/log_entry.h"

// Seconds from 1970-01-01 00:00:00 to a clock time of the proleptic
// Gregorian calendar. Fields outside their ranges carry into the next
// larger unit (month 13 is January of the next year, second -1 the last
// second of the previous minute), so any 32-bit values give an exact result
// without overflow.
int64_t seconds_from_civil(const log_time& time);

// The clock time `seconds` after 1970-01-01 00:00:00, every field in its
// range. Returns false, leaving `time` untouched, when the year does not fit
// 32 bits. Exact for |seconds| below 2^60.
bool civil_from_seconds(int64_t seconds, log_time& time);

#endif
