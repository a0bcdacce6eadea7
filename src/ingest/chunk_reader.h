#ifndef VELDRASK_INGEST_CHUNK_READER_H
#define VELDRASK_INGEST_CHUNK_READER_H

// Reads a stream ahead on a thread of its own into a few large buffers, each
// handed out as a chunk of whole lines in stream order, so that reading and
// parsing overlap. Memory stays bounded: CHUNKS_IN_FLIGHT buffers of
// CHUNK_BYTES, larger only while a single line outgrows one.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "ingest/byte_source.h"

class chunk_lines;

inline constexpr std::size_t CHUNK_BYTES = std::size_t{4} << 20;
inline constexpr std::size_t CHUNKS_IN_FLIGHT = 3;

// Whole lines of the stream: every line ends with its line end but, at the
// end of the stream, the last, which may lack it. Writable, with one byte
// after its end to spare.
struct line_chunk {
    char* bytes = nullptr;
    std::size_t length = 0;
    std::size_t bytes_read = 0;  // taken from the stream up to its end (compressed for gzip)
};

class chunk_reader {
   public:
    // Starts reading `stream`, which stays the caller's, as line_reader
    // does (with `inflate_gzip` gzip data is inflated). Throws
    // std::system_error, nothing read yet, when the thread cannot start.
    chunk_reader(std::FILE* stream, bool inflate_gzip);
    // Stops the thread and waits for it.
    ~chunk_reader();
    chunk_reader(const chunk_reader&) = delete;
    chunk_reader& operator=(const chunk_reader&) = delete;

    // The next chunk, valid until the next call, its lines found into
    // `lines`; null at the end of the stream or after a read error (tell
    // them apart with failed()). The bytes of a line a read error cut off
    // are never handed out. Throws std::bad_alloc where memory ran out while
    // reading or finding.
    const line_chunk* next_chunk(chunk_lines& lines);

    // True when a read error, not the end of the stream, stopped reading;
    // known once next_chunk returned null.
    bool failed() const { return failed_; }

    // Why reading failed, for the user; "" while nothing failed.
    const char* failure_reason() const { return source_.failure_reason(); }

    // Tells the thread to stop before the process ends without waiting for
    // it: a thread blocked on a pipe is left to the end of the process.
    // Waits for it only where it reads a regular file.
    void stop_before_exit();

   private:
    struct buffer {
        char* bytes = nullptr;
        std::size_t capacity = 0;
    };
    enum class ending { none, end, failed, out_of_memory };
    struct filled {
        line_chunk chunk;
        std::size_t buffer;
    };

    const line_chunk* take_chunk();
    void read_ahead();
    ending fill(buffer& into, line_chunk& chunk);
    void stop();

    byte_source source_;
    bool regular_file_;
    std::vector<char> carry_;  // the start of a line the last chunk cut off
    std::vector<buffer> buffers_;
    std::deque<filled> ready_;
    line_chunk current_;
    std::deque<std::size_t> free_;   // buffers to fill, by index
    std::size_t in_use_ = SIZE_MAX;  // the buffer handed out last
    ending ending_ = ending::none;
    bool stopping_ = false;
    bool failed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

#endif
