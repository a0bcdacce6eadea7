// Where loading and the record store report. The dialogue writes every
// message on standard output; a batch run writes only the errors, on
// standard error, so that standard output holds its reports alone.
#ifndef VELDRASK_INGEST_LOAD_REPORT_H
#define VELDRASK_INGEST_LOAD_REPORT_H

#include <cstdio>

enum class load_voice {
    dialogue,     // everything on standard output
    errors_only,  // errors on standard error, nothing else
};

// Sets how the messages that follow are written; dialogue at start.
void set_load_voice(load_voice voice);

// Writes an informational message (what is loaded, the counts, the store's
// messages) in the dialogue; writes nothing in a batch run.
[[gnu::format(printf, 1, 2)]] void report_load_info(const char* format, ...);

// Writes an error of loading: on standard output in the dialogue, on
// standard error in a batch run. A progress line is erased first.
[[gnu::format(printf, 1, 2)]] void report_load_error(const char* format, ...);

// The stream that carries the progress line: the one the errors go to.
std::FILE* load_progress_stream();

#endif
