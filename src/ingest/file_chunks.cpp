#include "ingest/file_chunks.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ingest/byte_source.h"

namespace {

// Chunks are large so that the threads meet seldom: the least one asked for.
constexpr std::size_t LEAST_READ_BYTES = std::size_t{64} << 10;

// The position after the last line end of bytes[0, length), 0 without one.
std::size_t after_last_line_end(const char* bytes, std::size_t length) {
    const void* last = length > 0 ? memrchr(bytes, '\n', length) : nullptr;
    return last != nullptr ? static_cast<std::size_t>(static_cast<const char*>(last) + 1 - bytes)
                           : 0;
}

}  // namespace

bool is_plain_regular_file(std::FILE* stream, bool inflate_gzip) {
    struct stat status;
    const int descriptor = fileno(stream);
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) return false;
    if (!inflate_gzip) return true;
    const off_t position = ftello(stream);
    unsigned char head[sizeof GZIP_MAGIC];
    return position >= 0 &&
           pread(descriptor, head, sizeof head, position) == static_cast<ssize_t>(sizeof head) &&
           std::memcmp(head, GZIP_MAGIC, sizeof head) != 0;
}

file_chunks::file_chunks(worker_pool& pool, std::FILE* stream)
    : pool_(pool), descriptor_(fileno(stream)), start_(ftello(stream)), next_(start_) {
    if (start_ < 0) {
        error_number_ = errno;
        ended_ = true;
    }
}

file_chunks::~file_chunks() {
    std::free(bytes_);
}

const char* file_chunks::failure_reason() const {
    return error_number_ != 0 ? std::strerror(error_number_) : "";
}

// Reads the file's bytes for bytes_[begin, end) until they are all there,
// the file ends or reading fails.
void file_chunks::read_part(std::size_t begin, std::size_t end, part_read& read) const {
    read = {0, 0};
    while (begin + read.got < end) {
        const ssize_t got = pread(descriptor_, bytes_ + begin + read.got, end - begin - read.got,
                                  next_ + static_cast<off_t>(begin + read.got));
        if (got > 0) {
            read.got += static_cast<std::size_t>(got);
        } else if (got == 0) {
            return;
        } else if (errno != EINTR) {
            read.error_number = errno;
            return;
        }
    }
}

// Fills the buffer from next_ on, its parts on the pool's threads, each of
// which finds the lines of what it read into `lines`; the length of the
// part of it read whole from its start. Where a part came short the file
// ended, or failed there, and reading ends with it.
std::size_t file_chunks::read_whole_prefix(std::size_t size, chunk_lines& lines) {
    const unsigned parts = lines.parts_for(size);
    reads_.resize(parts);
    const auto bound = [size, parts](unsigned k) {
        return chunk_lines::part_begin(size, parts, k);
    };
    lines.start_parts(bytes_, parts);
    // A thread finds the lines of a part while its bytes are still in that
    // thread's cache, and mostly parses them there later.
    pool_.run_parts(parts, [&](unsigned k, unsigned) {
        read_part(bound(k), bound(k + 1), reads_[k]);
        lines.find_in_part(k, bound(k), bound(k) + reads_[k].got);
    });
    for (unsigned k = 0; k < parts; ++k) {
        if (reads_[k].got < bound(k + 1) - bound(k)) {
            ended_ = true;
            error_number_ = reads_[k].error_number;
            return bound(k) + reads_[k].got;
        }
    }
    return size;
}

void file_chunks::want_bytes(std::size_t bytes) {
    wanted_ = std::clamp(bytes, LEAST_READ_BYTES, FILE_CHUNK_BYTES);
}

const line_chunk* file_chunks::next_chunk(chunk_lines& lines) {
    if (ended_) return nullptr;
    for (std::size_t wanted = wanted_;; wanted *= 2) {
        if (wanted > capacity_) {
            // One byte to spare after the chunk, for the parser's end mark.
            auto* larger = static_cast<char*>(std::realloc(bytes_, wanted + 1));
            if (larger == nullptr) throw std::bad_alloc();
            bytes_ = larger;
            capacity_ = wanted;
        }
        const std::size_t read = read_whole_prefix(wanted, lines);
        // Only the last line of a file that ended may lack its line end.
        const std::size_t length =
            ended_ && error_number_ == 0 ? read : after_last_line_end(bytes_, read);
        if (length == 0 && !ended_) continue;  // a line longer than the buffer
        if (length == 0) return nullptr;
        next_ += static_cast<off_t>(length);
        current_ = {bytes_, length, static_cast<std::size_t>(next_)};
        lines.join_parts(current_);
        return &current_;
    }
}
