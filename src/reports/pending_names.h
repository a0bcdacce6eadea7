// Names of files not yet finished, removed should the process end before
// they are: at exit and on SIGINT, SIGTERM and SIGHUP.
#ifndef VELDRASK_REPORTS_PENDING_NAMES_H
#define VELDRASK_REPORTS_PENDING_NAMES_H

#include <cstddef>
#include <string>

// Room for a path of PATH_MAX bytes and a hidden name's extra parts.
inline constexpr std::size_t PENDING_NAME_SIZE = 4096 + 64;

// One held name. Its bytes are plain storage, so that a signal handler can
// read them; it must be released before its storage ends.
struct pending_name {
    char path[PENDING_NAME_SIZE] = {};
    pending_name* next = nullptr;
    bool held = false;
};

// Holds `path` in `entry` until release_pending_name; meanwhile a process
// ending through exit or one of those signals unlinks it first (the signal
// then ends the process as it would have). An ignored signal stays ignored.
// Returns false, with nothing held, when `path` does not fit.
bool hold_pending_name(pending_name& entry, const std::string& path);

// Stops holding `entry`, leaving the file at its name as it is. Does
// nothing for an entry not held.
void release_pending_name(pending_name& entry);

#endif
