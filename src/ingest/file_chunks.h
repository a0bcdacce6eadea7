#ifndef VELDRASK_INGEST_FILE_CHUNKS_H
#define VELDRASK_INGEST_FILE_CHUNKS_H

// A regular file read chunk by chunk, each chunk's parts read at once on the
// threads of a pool with pread, and the lines of each part found on the
// thread that read it: the copy out of the page cache is shared out as the
// parsing is, and no thread reads ahead. Hands out chunks of whole lines as
// chunk_reader does.
#include <sys/types.h>

#include <cstddef>
#include <cstdio>
#include <vector>

#include "ingest/chunk_reader.h"
#include "ingest/parallel_parse.h"
#include "store/worker_pool.h"

// The bytes a chunk is read in at first; a longer line grows it.
inline constexpr std::size_t FILE_CHUNK_BYTES = std::size_t{16} << 20;

class file_chunks {
   public:
    // Reads the regular file `stream` from its current position on, never
    // through the stream itself, which stays the caller's, as do the pool
    // and its threads.
    file_chunks(worker_pool& pool, std::FILE* stream);
    ~file_chunks();
    file_chunks(const file_chunks&) = delete;
    file_chunks& operator=(const file_chunks&) = delete;

    // The next chunk, valid until the next call, its lines found into
    // `lines`, which works on the same pool; null at the end of the file or
    // after a read error (tell them apart with failed()). The bytes of a
    // line a read error cut off are never handed out. Throws std::bad_alloc
    // when memory runs out.
    const line_chunk* next_chunk(chunk_lines& lines);

    // True when a read error, not the end of the file, stopped reading;
    // known once next_chunk returned null.
    bool failed() const { return error_number_ != 0; }

    // Why reading failed, for the user; "" while nothing failed.
    const char* failure_reason() const;

    // The bytes of the chunks handed out so far.
    std::size_t bytes_handed_out() const { return static_cast<std::size_t>(next_ - start_); }

    // Makes the next chunks about `bytes` long, at most FILE_CHUNK_BYTES
    // (more for a longer line).
    void want_bytes(std::size_t bytes);

    // Nothing reads between the calls of next_chunk: nothing to stop.
    void stop_before_exit() {}

   private:
    // What one thread read of its part of the chunk.
    struct part_read {
        std::size_t got;
        int error_number;
    };

    void read_part(std::size_t begin, std::size_t end, part_read& read) const;
    std::size_t read_whole_prefix(std::size_t size, chunk_lines& lines);

    worker_pool& pool_;
    int descriptor_;
    off_t start_;  // where reading started in the file
    off_t next_;   // where the next chunk starts
    char* bytes_ = nullptr;
    std::size_t capacity_ = 0;
    std::size_t wanted_ = FILE_CHUNK_BYTES;
    std::vector<part_read> reads_;
    line_chunk current_;
    bool ended_ = false;
    int error_number_ = 0;
};

// True when `stream` is a regular file whose bytes from its current
// position on are read as they are: not gzip data to be inflated, as
// byte_source tells it with `inflate_gzip`.
bool is_plain_regular_file(std::FILE* stream, bool inflate_gzip);

#endif
