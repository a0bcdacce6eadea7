/*
 * Draws a percentage and line rate on the error stream while a file loads, if that stream is a
 * terminal. The constructor settles this once; redraw then rewrites the line in place, and finish
 * erases it and unhooks the message callback.
 */
#include "ingest/load_progress.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "console/messages.h"

namespace {

// The closing erase removes what a longer earlier line left behind.
constexpr char PROGRESS_LINE[] = "\r  %3d%% gelesen, %.0f Zeilen/s\033[K";
constexpr char ERASE_LINE[] = "\r\033[K";
constexpr double SHOW_AFTER_SECONDS = 1.0;

bool progress_line_shown = false;

double seconds_now() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

load_progress::load_progress(std::FILE* file) : active_(isatty(fileno(error_stream())) == 1) {
    if (!active_) return;
    // Every message while the line may stand erases it first.
    set_before_message(clear_progress_line);
    struct stat status;
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)) {
        file_size_ = static_cast<std::size_t>(status.st_size);
    }
    started_ = seconds_now();
}

void load_progress::redraw(std::size_t bytes_read, int64_t lines) {
    double elapsed = seconds_now() - started_;
    // This also keeps the divisor of the rate below away from zero.
    if (elapsed < SHOW_AFTER_SECONDS) return;
    // With 50 of 200 bytes read this gives 25; a size of 0, as for a pipe, stays at 0.
    int percent = file_size_ > 0 ? static_cast<int>(100.0 * static_cast<double>(bytes_read) /
                                                    static_cast<double>(file_size_))
                                 : 0;
    if (percent > 100) percent = 100;
    std::FILE* stream = error_stream();
    std::fprintf(stream, PROGRESS_LINE, percent, static_cast<double>(lines) / elapsed);
    // Without a newline the text could otherwise wait in the buffer.
    std::fflush(stream);
    progress_line_shown = true;
}

void load_progress::finish() {
    // Makes a second call, such as the destructor's, harmless.
    if (!active_) return;
    clear_progress_line();
    set_before_message(nullptr);
    active_ = false;
}

void clear_progress_line() {
    if (!progress_line_shown) return;
    std::fputs(ERASE_LINE, error_stream());
    progress_line_shown = false;
}
