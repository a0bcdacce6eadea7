#ifndef VELDRASK_INGEST_LOAD_PROGRESS_H
#define VELDRASK_INGEST_LOAD_PROGRESS_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

// A progress line for a file that takes long to load, shown only when the
// stream of error_stream() is a terminal and rewritten in place. Off
// a terminal it writes nothing at all.
class load_progress {
   public:
    explicit load_progress(std::FILE* file);
    ~load_progress() { finish(); }
    load_progress(const load_progress&) = delete;
    load_progress& operator=(const load_progress&) = delete;

    // Cheap enough to call once per line; looks at the clock only now and then.
    void update(std::size_t bytes_read, int64_t lines) { update_by(bytes_read, lines, 1); }

    // The same for `added` lines at once.
    void update_by(std::size_t bytes_read, int64_t lines, std::size_t added) {
        if (!active_) return;
        lines_since_check_ += added;
        if (lines_since_check_ < CHECK_EVERY) return;
        lines_since_check_ = 0;
        redraw(bytes_read, lines);
    }

    // Erases the line, if shown, and stops showing it.
    void finish();

   private:
    static constexpr std::size_t CHECK_EVERY = std::size_t{1} << 16;
    void redraw(std::size_t bytes_read, int64_t lines);

    bool active_;
    std::size_t lines_since_check_ = 0;
    double started_ = 0;
    std::size_t file_size_ = 0;
};

// Erases a progress line that is showing, so that a message written during
// loading starts on a clean line. Does nothing when none is shown.
void clear_progress_line();

#endif
