#include "ingest/line_reader.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr std::size_t INITIAL_BUFFER = 1u << 20;

}  // namespace

line_reader::line_reader(std::FILE* stream, bool inflate_gzip)
    : source_(stream, inflate_gzip), buffer_(static_cast<char*>(std::malloc(INITIAL_BUFFER + 1))),
      capacity_(INITIAL_BUFFER) {
    if (buffer_ == nullptr) throw std::bad_alloc();
}

line_reader::~line_reader() {
    std::free(buffer_);
}

// Moves the unread rest to the front and appends one more block; grows the
// buffer when a single line fills it. False when nothing more can be read.
bool line_reader::refill() {
    if (eof_ || failed_) return false;
    std::size_t unread = end_ - begin_;
    if (begin_ > 0) {
        std::memmove(buffer_, buffer_ + begin_, unread);
        begin_ = 0;
        end_ = unread;
    }
    if (end_ == capacity_) {
        std::size_t grown = capacity_ * 2;
        char* larger = static_cast<char*>(std::realloc(buffer_, grown + 1));
        if (larger == nullptr) throw std::bad_alloc();
        buffer_ = larger;
        capacity_ = grown;
    }
    std::size_t got = source_.read(buffer_ + end_, capacity_ - end_);
    end_ += got;
    if (got == 0) {
        if (source_.failed())
            failed_ = true;
        else
            eof_ = true;
        return false;
    }
    return true;
}

const char* line_reader::next_line() {
    if (restore_) {
        buffer_[saved_at_] = saved_;
        restore_ = false;
    }
    std::size_t searched = begin_;
    for (;;) {
        void* newline = std::memchr(buffer_ + searched, '\n', end_ - searched);
        if (newline != nullptr) {
            std::size_t line_end =
                static_cast<std::size_t>(static_cast<char*>(newline) - buffer_) + 1;
            const char* line = buffer_ + begin_;
            saved_ = buffer_[line_end];
            saved_at_ = line_end;
            restore_ = true;
            buffer_[line_end] = '\0';
            line_length_ = line_end - begin_;
            begin_ = line_end;
            return line;
        }
        std::size_t unread = end_ - begin_;
        if (!refill()) break;
        searched = unread;  // refill moved the unread part to the front
    }
    if (failed_ || begin_ == end_) return nullptr;
    // The last line of a stream without a final line end.
    const char* line = buffer_ + begin_;
    buffer_[end_] = '\0';
    line_length_ = end_ - begin_;
    begin_ = end_;
    return line;
}
