// The files of a directory that are not read: FIFOs, sockets and devices,
// where a read could wait for ever or never end.
#ifndef VELDRASK_INGEST_INPUT_FILES_H
#define VELDRASK_INGEST_INPUT_FILES_H

#include <cstdio>

// Whether `path`, its links followed, names a FIFO, a socket or a device;
// false for every other file and for a path that cannot be looked at.
// Opens nothing.
bool names_irregular_file(const char* path);

// Opens `path` for reading without waiting on it, so that a FIFO put in its
// place after names_irregular_file is neither waited for nor read. Null when
// it cannot be opened (errno set) or, with `irregular` set, when it is a FIFO,
// a socket or a device.
std::FILE* open_without_waiting(const char* path, bool& irregular);

#endif
