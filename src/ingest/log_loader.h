#ifndef VELDRASK_INGEST_LOG_LOADER_H
#define VELDRASK_INGEST_LOG_LOADER_H

// Loading: the choice of files and the reading of each into the record
// store, whole at start-up or a window at a time.

#include <cstdint>

#include "ingest/load_settings.h"

// 1 when `path` names a directory (symbolic links followed), else 0, also
// when it does not exist.
int is_directory(const char* path);

// Reads every line of one file into the store, reporting the file, its count
// and its blank lines; reports a file that cannot be opened or read, with
// the reason in a batch run, and returns. A line that does not fit the format ends the program
// through cleanup_and_exit with its message and its file and line number.
void load_regular_file(const char* path);

// Sets how the loads that follow stream; streaming_load{} for the
// dialogue's load, which holds every record.
void set_streaming_load(streaming_load settings);

// Sets who sees the records of the loads that follow; load_observer{} for
// none.
void set_load_observer(load_observer observer);

// Sets the options of the loads that follow, the threads of the parallel
// passes among them; load_options{} at start.
void set_load_options(load_options options);

// The number of files the last load read to their end without a read
// error, standard input included.
int32_t files_read_whole();

// The number of inputs the last load passed over or could not read whole:
// logs skipped with a note (a .gz file without --gz, a FIFO, socket or
// device under a log's name), files or a directory that could not be
// opened, files with a read error. A file that is no access log, such as
// the error log beside them, is named but not counted.
int32_t inputs_passed_over();

// Loads a file or every log file of a directory, then writes the summary; a
// directory's file whose first line is no access-log line, or that is a
// FIFO, a socket or a device (its links followed), is skipped with a note
// and never waited for. Afterwards total_entries holds the records loaded, possibly 0. When
// memory for anything but the store's growth runs out, writes so and ends
// through cleanup_and_exit.
void load_log_file(const char* path);

#endif
