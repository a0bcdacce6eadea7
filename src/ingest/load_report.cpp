/*
 * Routes the loading messages by one program-wide voice, and erases a showing progress line before
 * each message it writes.
 */
#include "ingest/load_report.h"

#include <cstdarg>

#include "ingest/load_progress.h"

namespace {

load_voice voice = load_voice::dialogue;

}  // namespace

// Changing the voice while a progress line shows would send its erasure to the other stream.
void set_load_voice(load_voice new_voice) {
    voice = new_voice;
}

void report_load_info(const char* format, ...) {
    if (voice != load_voice::dialogue) return;
    clear_progress_line();
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(stdout, format, arguments);
    va_end(arguments);
}

void report_load_error(const char* format, ...) {
    clear_progress_line();
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(load_progress_stream(), format, arguments);
    va_end(arguments);
}

std::FILE* load_progress_stream() {
    return voice == load_voice::dialogue ? stdout : stderr;
}
