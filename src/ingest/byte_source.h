#ifndef VELDRASK_INGEST_BYTE_SOURCE_H
#define VELDRASK_INGEST_BYTE_SOURCE_H

#include <cstddef>
#include <cstdio>
#include <memory>

// The two bytes gzip data begins with.
inline constexpr unsigned char GZIP_MAGIC[2] = {0x1F, 0x8B};

// The bytes of an open stream as the line reader takes them: the stream as
// it is, or, when asked and the stream begins with gzip's magic bytes 1F 8B,
// the stream inflated member after member. Never writes to the stream.
class byte_source {
   public:
    // Reads `stream`, which stays the caller's; with `inflate_gzip` the
    // first two bytes decide whether it is gzip, whatever its name.
    byte_source(std::FILE* stream, bool inflate_gzip);
    ~byte_source();
    byte_source(const byte_source&) = delete;
    byte_source& operator=(const byte_source&) = delete;

    // Up to `size` bytes into `into`; fewer only at the end of the stream or
    // where it failed, 0 at the end or after a failure. The bytes before a
    // failure are handed out before the 0 that reports it. Throws
    // std::bad_alloc when no memory is left for inflating.
    std::size_t read(char* into, std::size_t size);

    // True when a read error or damaged or cut gzip data, not the end of the
    // stream, stopped reading.
    bool failed() const { return failed_; }

    // Bytes taken from the stream so far, compressed ones for gzip data.
    std::size_t bytes_taken() const { return taken_; }

    // Why reading failed, for the user (the system's text, or what was wrong
    // with the gzip data); "" while nothing failed.
    const char* failure_reason() const;

   private:
    struct inflater;
    std::size_t read_plain(char* into, std::size_t size);
    std::size_t read_inflated(char* into, std::size_t size);
    void decide_kind();
    void fail(int error_number, const char* reason);

    std::FILE* stream_;
    bool undecided_;  // the first two bytes are still to be looked at
    unsigned char head_[2] = {};
    std::size_t head_length_ = 0;  // bytes of head_ not yet handed out
    std::unique_ptr<inflater> inflater_;
    std::size_t taken_ = 0;
    bool failed_ = false;
    int error_number_ = 0;
    const char* reason_ = "";
};

#endif
