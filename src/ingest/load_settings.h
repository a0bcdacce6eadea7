#ifndef VELDRASK_INGEST_LOAD_SETTINGS_H
#define VELDRASK_INGEST_LOAD_SETTINGS_H

// What the loads are set to (log_loader.h sets them): how they stream, who
// sees their records, and how they read their files.

#include <functional>

#include "ingest/log_entry.h"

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

// How the loads that follow read their files, as the load options of the
// command line ask; both front ends take them.
struct load_options {
    bool gzip = false;            // --gz: gzip files are decompressed while reading
    bool skip_bad_lines = false;  // --skip-bad-lines: a line that does not fit is counted
    unsigned threads = 0;         // --threads N: the threads of the parallel passes; 0: default
};

#endif
