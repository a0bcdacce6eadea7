#ifndef VELDRASK_INGEST_LOG_LOADER_H
#define VELDRASK_INGEST_LOG_LOADER_H

// 1 when `path` names a directory (symbolic links followed), else 0, also
// when it does not exist.
int is_directory(const char* path);

// 1 when the bare file name marks an access log: its first ".log" ends the
// name or is followed by "." and digits only. Else 0.
int is_log_file(const char* name);

// Reads every line of one file into the store, reporting the file and its
// count; reports a file that cannot be opened or read and returns.
void load_regular_file(const char* path);

// Loads a file or every log file of a directory, then writes the summary.
// Afterwards total_entries holds the records loaded, possibly 0.
void load_log_file(const char* path);

#endif
