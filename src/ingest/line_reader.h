#ifndef VELDRASK_INGEST_LINE_READER_H
#define VELDRASK_INGEST_LINE_READER_H

#include <cstddef>
#include <cstdio>

#include "ingest/byte_source.h"

// Reads a stream in large blocks and hands out its physical lines whole,
// whatever their length, each zero-terminated with its line end kept.
// Allocates only when a line outgrows the buffer.
class line_reader {
   public:
    // Reads `stream` as it is, or with `inflate_gzip` inflated when it holds
    // gzip data (see byte_source).
    explicit line_reader(std::FILE* stream, bool inflate_gzip = false);
    ~line_reader();
    line_reader(const line_reader&) = delete;
    line_reader& operator=(const line_reader&) = delete;

    // The next line, valid until the next call; null at the end of the
    // stream or on a read error (tell them apart with failed()).
    const char* next_line();

    // True when a read error, not the end of the stream, stopped reading.
    bool failed() const { return failed_; }

    // Why reading failed, for the user; "" while nothing failed.
    const char* failure_reason() const { return source_.failure_reason(); }

    // The length of the line last handed out: its terminating zero stands
    // at that offset (a zero byte read from the stream may stand before it).
    std::size_t line_length() const { return line_length_; }

    // Bytes taken from the stream so far (compressed bytes for gzip data).
    std::size_t bytes_read() const { return source_.bytes_taken(); }

   private:
    bool refill();

    byte_source source_;
    char* buffer_;
    std::size_t capacity_;
    std::size_t begin_ = 0;  // start of unread data
    std::size_t end_ = 0;    // end of data in the buffer
    std::size_t line_length_ = 0;
    char saved_ = '\0';  // byte overwritten by the last line's terminator
    std::size_t saved_at_ = 0;
    bool restore_ = false;
    bool eof_ = false;
    bool failed_ = false;
};

#endif
