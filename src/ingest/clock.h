#ifndef VELDRASK_INGEST_CLOCK_H
#define VELDRASK_INGEST_CLOCK_H

#include <cstddef>

// The width of a parsing time stamp, terminator included.
inline constexpr std::size_t TIMESTAMP_SIZE = 32;

// Writes the local date and time as "%Y-%m-%d %H:%M:%S", or "UNKNOWN" when
// the local time cannot be determined, into the whole field: zero bytes
// follow the text. Formats at most once per second of wall clock.
void get_current_timestamp(char (&dest)[TIMESTAMP_SIZE]);

#endif
