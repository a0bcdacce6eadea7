#ifndef VELDRASK_REPORTS_CSV_EXPORT_H
#define VELDRASK_REPORTS_CSV_EXPORT_H

#include <cstdint>

#include "ingest/log_entry.h"

// The UTC instant of a clock time written with `utc_offset_minutes`: the
// time minus the offset, with calendar arithmetic. Offset 0 returns `local`
// unchanged.
log_time to_utc(log_time local, int32_t utc_offset_minutes);

// Writes "%04d-%02d-%02dT%02d:%02d:%02d+00:00" of `time` into `dest`, cut to
// size - 1 bytes and always terminated; writes nothing when size <= 0.
void format_iso8601_time(char* dest, int32_t size, log_time time);

// Asks for a file name, writes every passing record as one CSV row for the
// timeline import into "<name>.csv", and reports the outcome.
void export_filtered_entries();

#endif
