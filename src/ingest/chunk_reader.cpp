/*
 * Buffers travel by index between a reader thread and the consumer: from free_ to the reader,
 * through ready_ to the consumer, and back once the next chunk is asked for. One mutex guards both
 * queues, ending_ and stopping_, and one condition variable wakes either side. Filling runs
 * without the lock, as an index taken off free_ belongs to the reader alone until it is queued
 * again.
 */
#include "ingest/chunk_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "ingest/parallel_parse.h"

namespace {

// Makes `bytes` hold at least `wanted` bytes and one to spare, keeping
// those it holds.
void reserve(char*& bytes, std::size_t& capacity, std::size_t wanted) {
    if (wanted <= capacity && bytes != nullptr) return;
    // On failure realloc leaves the old block alone, and `bytes` still points to it for the
    // destructor to free.
    auto* larger = static_cast<char*>(std::realloc(bytes, wanted + 1));
    if (larger == nullptr) throw std::bad_alloc();
    bytes = larger;
    capacity = wanted;
}

bool is_regular_file(std::FILE* stream) {
    struct stat status;
    return fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode);
}

}  // namespace

chunk_reader::chunk_reader(std::FILE* stream, bool inflate_gzip)
    : source_(stream, inflate_gzip), regular_file_(is_regular_file(stream)),
      buffers_(CHUNKS_IN_FLIGHT) {
    for (std::size_t k = 0; k < CHUNKS_IN_FLIGHT; ++k) free_.push_back(k);
    // Started last, so the thread finds free_ filled and every member built.
    thread_ = std::thread([this] { read_ahead(); });
}

chunk_reader::~chunk_reader() {
    stop();
    if (thread_.joinable()) thread_.join();
    for (buffer& held : buffers_) std::free(held.bytes);
}

void chunk_reader::stop() {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    changed_.notify_all();
}

void chunk_reader::stop_before_exit() {
    stop();
    if (regular_file_ && thread_.joinable()) thread_.join();
}

// Fills `into` with the carried start of a line and then the stream up to
// its capacity, and cuts it after its last line end; the rest is carried
// to the next chunk. A line longer than the buffer grows it.
chunk_reader::ending chunk_reader::fill(buffer& into, line_chunk& chunk) {
    std::size_t used = carry_.size();
    // Twice the carried bytes leaves room to read: a carry of 3 MiB asks for 6 MiB, not the usual
    // 4. A full buffer would request zero bytes, and a result of zero counts as the end.
    reserve(into.bytes, into.capacity, std::max(CHUNK_BYTES, 2 * used));
    if (used > 0) std::memcpy(into.bytes, carry_.data(), used);
    carry_.clear();
    chunk.bytes = into.bytes;
    for (;;) {
        const std::size_t got = source_.read(into.bytes + used, into.capacity - used);
        used += got;
        if (got == 0) {
            chunk.bytes_read = source_.bytes_taken();
            if (!source_.failed()) {
                chunk.length = used;
                return ending::end;
            }
            // The bytes after the last line end belong to a line the
            // failure cut off.
            const void* last = used > 0 ? memrchr(into.bytes, '\n', used) : nullptr;
            chunk.length = last != nullptr ? static_cast<const char*>(last) + 1 - into.bytes : 0;
            return ending::failed;
        }
        if (used < into.capacity) continue;
        if (const void* last = memrchr(into.bytes, '\n', used)) {
            chunk.length =
                static_cast<std::size_t>(static_cast<const char*>(last) + 1 - into.bytes);
            // With the last line end at index 99, length is 100 and the bytes from index 100 on
            // open the next chunk.
            carry_.assign(into.bytes + chunk.length, into.bytes + used);
            chunk.bytes_read = source_.bytes_taken();
            return ending::none;
        }
        reserve(into.bytes, into.capacity, 2 * into.capacity);
        // Growing may have moved the block.
        chunk.bytes = into.bytes;
    }
}

void chunk_reader::read_ahead() {
    for (;;) {
        std::size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || !free_.empty(); });
            if (stopping_) return;
            index = free_.front();
            free_.pop_front();
        }
        line_chunk chunk;
        ending end = ending::none;
        try {
            end = fill(buffers_[index], chunk);
        } catch (const std::bad_alloc&) {
            // fill may have set a length before saving the carry threw; a chunk without its
            // carried rest must not go out.
            chunk.length = 0;
            end = ending::out_of_memory;
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        if (chunk.length > 0) {
            ready_.push_back({chunk, index});
        } else {
            free_.push_back(index);
        }
        // Set under the lock that queued the last chunk, so the consumer cannot see the end
        // without that chunk.
        ending_ = end;
        changed_.notify_all();
        if (end != ending::none) return;
    }
}

const line_chunk* chunk_reader::next_chunk(chunk_lines& lines) {
    const line_chunk* chunk = take_chunk();
    if (chunk != nullptr) lines.find_lines(*chunk);
    return chunk;
}

const line_chunk* chunk_reader::take_chunk() {
    std::unique_lock<std::mutex> lock(mutex_);
    if (in_use_ != SIZE_MAX) {
        // Only now may the reader overwrite the previous chunk.
        free_.push_back(in_use_);
        in_use_ = SIZE_MAX;
        changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !ready_.empty() || ending_ != ending::none; });
    // Tested before ending_, so chunks read ahead of a failure are still delivered.
    if (!ready_.empty()) {
        current_ = ready_.front().chunk;
        in_use_ = ready_.front().buffer;
        ready_.pop_front();
        return &current_;
    }
    // Rethrown here because an exception leaving the reader thread would terminate the program.
    if (ending_ == ending::out_of_memory) throw std::bad_alloc();
    failed_ = ending_ == ending::failed;
    return nullptr;
}
