#ifndef VELDRASK_INGEST_LOG_LOADER_H
#define VELDRASK_INGEST_LOG_LOADER_H

// Loading: the choice of files and the reading of each into the record
// store, whole at start-up or a window at a time.

#include <cstdint>
#include <functional>

#include "ingest/log_entry.h"

// 1 when `path` names a directory (symbolic links followed), else 0, also
// when it does not exist.
int is_directory(const char* path);

// Reads every line of one file into the store, reporting the file, its count
// and its blank lines; reports a file that cannot be opened or read, with
// the reason in a batch run, and returns. A line that does not fit the format ends the program
// through cleanup_and_exit with its message and its file and line number.
void load_regular_file(const char* path);

// How a load streams, for a run that never holds the whole log; the
// dialogue's load uses none of it.
struct streaming_load {
    // Called with the records in the store before a record is added to a
    // full store, and once more at the end of the load with the rest: it
    // takes them and empties the store (discard_entries), which then does
    // not grow. Memory running out in it ends the load as it does anywhere
    // in loading.
    std::function<void()> take_window;
    // The path "-" reads standard input, whatever the file system holds
    // under that name.
    bool dash_reads_standard_input = false;
};

// Sets how the loads that follow stream; streaming_load{} for the
// dialogue's load, which holds every record.
void set_streaming_load(streaming_load settings);

// Whoever wants to see each record as the loads put it in the store; either
// call may be left null. Plain function pointers: record_added runs once per
// record.
struct load_observer {
    // Called with each record just put in the store. May throw
    // std::bad_alloc, which ends the load as memory running out does
    // anywhere in loading.
    void (*record_added)(log_entry& entry) = nullptr;
    // Called before the records of the store are read by another or moved:
    // before a full store goes to the window handler or grows, and at the
    // end of each file.
    void (*store_moving)() = nullptr;
};

// Sets who sees the records of the loads that follow; load_observer{} for
// none.
void set_load_observer(load_observer observer);

// How the loads that follow read their files, as the load options of the
// command line ask; both front ends take them.
struct load_options {
    bool gzip = false;            // --gz: gzip files are decompressed while reading
    bool skip_bad_lines = false;  // --skip-bad-lines: a line that does not fit is counted
    unsigned threads = 0;         // --threads N: the threads of the parallel passes; 0: default
};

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
