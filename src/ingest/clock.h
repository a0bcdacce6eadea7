#ifndef VELDRASK_INGEST_CLOCK_H
#define VELDRASK_INGEST_CLOCK_H

#include <cstddef>

// Writes the local date and time as "%Y-%m-%d %H:%M:%S", or "UNKNOWN" when
// the local time cannot be determined, cut to `size` and always terminated.
// Formats at most once per second of wall clock; requires size >= 1.
void get_current_timestamp(char* dest, std::size_t size);

#endif
