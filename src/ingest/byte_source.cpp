#include "ingest/byte_source.h"

#include <zlib.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

constexpr char MSG_GZIP_CUT[] = "gzip-Daten enden vor dem Ende des Datenstroms";
constexpr char MSG_GZIP_DAMAGED[] = "beschädigte gzip-Daten";

// Compressed bytes taken from the stream at a time.
constexpr std::size_t INPUT_BLOCK = 1u << 18;
// Window bits for zlib: a 32 KiB window, gzip header and trailer only.
constexpr int GZIP_WINDOW_BITS = 15 + 16;

}  // namespace

// zlib's state and its input block; one member after another is inflated
// with the same state, reset between them.
struct byte_source::inflater {
    z_stream stream{};
    unsigned char input[INPUT_BLOCK];
    bool between_members = false;  // a member ended; the next byte begins another
    bool ended = false;            // the stream ended after a whole member

    inflater() {
        if (inflateInit2(&stream, GZIP_WINDOW_BITS) != Z_OK) throw std::bad_alloc();
    }
    ~inflater() { inflateEnd(&stream); }
    inflater(const inflater&) = delete;
    inflater& operator=(const inflater&) = delete;
};

byte_source::byte_source(std::FILE* stream, bool inflate_gzip)
    : stream_(stream), undecided_(inflate_gzip) {}

byte_source::~byte_source() = default;

std::size_t byte_source::read(char* into, std::size_t size) {
    if (undecided_) decide_kind();
    return inflater_ != nullptr ? read_inflated(into, size) : read_plain(into, size);
}

const char* byte_source::failure_reason() const {
    return error_number_ != 0 ? std::strerror(error_number_) : reason_;
}

void byte_source::fail(int error_number, const char* reason) {
    failed_ = true;
    error_number_ = error_number;
    reason_ = reason;
}

// Looks at the first two bytes: gzip's magic starts the inflater with them
// as its first input, anything else is handed out as it came.
void byte_source::decide_kind() {
    undecided_ = false;
    head_length_ = std::fread(head_, 1, sizeof head_, stream_);
    taken_ = head_length_;
    if (head_length_ < sizeof head_ && std::ferror(stream_)) {
        fail(errno, "");
        return;
    }
    if (head_length_ != sizeof head_ || std::memcmp(head_, GZIP_MAGIC, sizeof head_) != 0) return;
    inflater_ = std::make_unique<inflater>();
    std::memcpy(inflater_->input, head_, sizeof head_);
    inflater_->stream.next_in = inflater_->input;
    inflater_->stream.avail_in = sizeof head_;
    head_length_ = 0;
}

std::size_t byte_source::read_plain(char* into, std::size_t size) {
    if (failed_) return 0;
    std::size_t given = 0;
    if (head_length_ > 0) {
        given = head_length_ < size ? head_length_ : size;
        std::memcpy(into, head_, given);
        std::memmove(head_, head_ + given, head_length_ - given);
        head_length_ -= given;
    }
    const std::size_t got = std::fread(into + given, 1, size - given, stream_);
    taken_ += got;
    if (got < size - given && std::ferror(stream_)) fail(errno, "");
    return given + got;
}

std::size_t byte_source::read_inflated(char* into, std::size_t size) {
    inflater& state = *inflater_;
    if (failed_ || state.ended) return 0;
    z_stream& z = state.stream;
    z.next_out = reinterpret_cast<unsigned char*>(into);
    z.avail_out = static_cast<uInt>(size < UINT32_MAX ? size : UINT32_MAX);
    const uInt wanted = z.avail_out;
    while (z.avail_out > 0) {
        if (z.avail_in == 0) {
            const std::size_t got = std::fread(state.input, 1, INPUT_BLOCK, stream_);
            if (got == 0) {
                if (std::ferror(stream_)) {
                    fail(errno, "");
                } else if (state.between_members) {
                    state.ended = true;
                } else {
                    fail(0, MSG_GZIP_CUT);
                }
                break;
            }
            taken_ += got;
            z.next_in = state.input;
            z.avail_in = static_cast<uInt>(got);
        }
        if (state.between_members) {
            inflateReset(&z);
            state.between_members = false;
        }
        const int status = inflate(&z, Z_NO_FLUSH);
        if (status == Z_STREAM_END) {
            state.between_members = true;
        } else if (status == Z_MEM_ERROR) {
            throw std::bad_alloc();
        } else if (status != Z_OK && !(status == Z_BUF_ERROR && z.avail_in == 0)) {
            fail(0, MSG_GZIP_DAMAGED);
            break;
        }
    }
    return wanted - z.avail_out;
}
