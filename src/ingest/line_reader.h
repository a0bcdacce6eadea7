#ifndef VELDRASK_INGEST_LINE_READER_H
#define VELDRASK_INGEST_LINE_READER_H

#include <cstddef>
#include <cstdio>

// Reads a stream in large blocks and hands out its physical lines whole,
// whatever their length, each zero-terminated with its line end kept.
// Allocates only when a line outgrows the buffer.
class line_reader {
   public:
    explicit line_reader(std::FILE* stream);
    ~line_reader();
    line_reader(const line_reader&) = delete;
    line_reader& operator=(const line_reader&) = delete;

    // The next line, valid until the next call; null at the end of the
    // stream or on a read error (tell them apart with failed()).
    const char* next_line();

    // True when a read error, not the end of the stream, stopped reading.
    bool failed() const { return failed_; }

    // The length of the line last handed out: its terminating zero stands
    // at that offset (a zero byte read from the stream may stand before it).
    std::size_t line_length() const { return line_length_; }

    // Bytes consumed from the stream so far.
    std::size_t bytes_read() const { return bytes_read_; }

   private:
    bool refill();

    std::FILE* stream_;
    char* buffer_;
    std::size_t capacity_;
    std::size_t begin_ = 0;  // start of unread data
    std::size_t end_ = 0;    // end of data in the buffer
    std::size_t bytes_read_ = 0;
    std::size_t line_length_ = 0;
    char saved_ = '\0';  // byte overwritten by the last line's terminator
    std::size_t saved_at_ = 0;
    bool restore_ = false;
    bool eof_ = false;
    bool failed_ = false;
};

#endif
