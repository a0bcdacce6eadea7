#ifndef VELDRASK_INGEST_FILE_LINES_H
#define VELDRASK_INGEST_FILE_LINES_H

// One file's walk over its lines into the store, on this thread or parsed
// on every thread and settled in file order: each line a record, a blank
// line, or one that does not fit, judged as the load options ask.

#include <cstdint>
#include <cstdio>
#include <string>

#include "ingest/load_progress.h"

// What becomes of a file whose first line that is not blank does not fit the
// format: a file named by its path ends the program, one of a directory is
// skipped.
enum class foreign_file { ends_program, is_skipped };

// What one file's lines came to: the records, the blank lines and the
// lines skipped for not fitting, counted by physical line as the reader
// hands them out. 64-bit, so no count wraps however long the file.
struct file_counts {
    int64_t line_number = 0;  // of the line last read
    int64_t records = 0;
    int64_t blank_lines = 0;
    int64_t skipped = 0;
    int64_t first_skipped = 0;  // the line number of the first skipped line
};

// One file's pass over its lines: what it reads and what it came to.
struct file_pass {
    std::FILE* file;
    const char* path;
    const char* source;
    foreign_file foreign;
    load_progress& progress;
    file_counts counts;
    bool failed = false;
    std::string reason;
};

// The records are read or moved next: the observer hears of it first.
void tell_store_moving();

// Reads the pass's file to its end into the store, on the threads the
// passes may use, or on this one alone (see read_lines_on_every_thread in
// file_lines.cpp for when). Blank lines hold no record and take no room; a
// line that does not fit the format ends the program through
// cleanup_and_exit with its message and place, unless it is passed over or
// skips the whole file.
// False when the file was skipped as no access log; otherwise the counts,
// and whether and why reading failed, are in `pass`.
bool read_lines_on_every_thread(file_pass& pass);

#endif
