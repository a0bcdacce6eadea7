#ifndef VELDRASK_INGEST_LOG_LOADER_H
#define VELDRASK_INGEST_LOG_LOADER_H

#include <cstdint>
#include <functional>

// 1 when `path` names a directory (symbolic links followed), else 0, also
// when it does not exist.
int is_directory(const char* path);

// 1 when the bare file name marks an access log: its first ".log" ends the
// name or is followed by "." and digits only. Else 0.
int is_log_file(const char* name);

// Reads every line of one file into the store, reporting the file and its
// count; reports a file that cannot be opened or read and returns.
void load_regular_file(const char* path);

// How a load streams, for a run that never holds the whole log; the
// dialogue's load uses none of it.
struct streaming_load {
    // Called before a record is added to a full store: it takes the
    // records and empties the store (discard_entries), which then does not
    // grow. The last records of a load are left in the store for the caller.
    std::function<void()> on_full_store;
    // The path "-" reads standard input, whatever the file system holds
    // under that name.
    bool dash_reads_standard_input = false;
};

// Sets how the loads that follow stream; streaming_load{} for the
// dialogue's load, which holds every record.
void set_streaming_load(streaming_load settings);

// The number of files the last load read to their end without a read
// error, standard input included.
int32_t files_read_whole();

// Loads a file or every log file of a directory, then writes the summary.
// Afterwards total_entries holds the records loaded, possibly 0.
void load_log_file(const char* path);

#endif
