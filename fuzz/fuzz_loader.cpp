// The loader's core on arbitrary file contents: the line reader splits the
// bytes into physical lines; a blank one is passed over, as the loader does,
// and every other is parsed (with the length the reader reports) into the
// next record of a store that starts small so that it grows often, and
// checked against the plain parser. A line that does not fit ends the real
// program; here it is left uncounted and loading goes on, so one input
// exercises every line it holds. The store's release frees the long texts.
// The same bytes are read once more as gzip, cut into two members, and must
// give the same lines; an input that is itself gzip is inflated as it is.
// Last the bytes go through the parallel parse on four threads: the same
// lines must fail in the same order, every record what the plain parser
// gives, long texts included; and, repeated until four threads share them,
// the lines their parts find must be those one thread finds.
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ingest/chunk_reader.h"
#include "ingest/file_chunks.h"
#include "ingest/line_reader.h"
#include "ingest/log_parser.h"
#include "ingest/log_store.h"
#include "ingest/long_texts.h"
#include "ingest/parallel_parse.h"
#include "reference_parser.h"

namespace {

constexpr char SOURCE_PATH[] = "fuzz/access.log";
// The smallest capacity that the growth factor still enlarges.
constexpr int32_t SMALL_CAPACITY = 10;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

std::FILE* open_contents(const uint8_t* data, std::size_t size) {
    if (size == 0) return std::fopen("/dev/null", "r");
    return fmemopen(const_cast<uint8_t*>(data), size, "r");
}

// The line the reader must hand out at `offset`: up to and including the
// next line end, or the rest, with its length. Its text stops at the first
// zero byte.
void check_line(const char* line, std::size_t length, const uint8_t* data, std::size_t size,
                std::size_t& offset) {
    const void* newline = std::memchr(data + offset, '\n', size - offset);
    std::size_t span =
        newline != nullptr
            ? static_cast<std::size_t>(static_cast<const uint8_t*>(newline) - data) + 1 - offset
            : size - offset;
    require(span > 0 && length == span && line[length] == '\0');
    const void* zero = std::memchr(data + offset, '\0', span);
    std::size_t text =
        zero != nullptr
            ? static_cast<std::size_t>(static_cast<const uint8_t*>(zero) - data) - offset
            : span;
    require(std::strlen(line) == text);
    require(std::memcmp(line, data + offset, text) == 0);
    offset += span;
}

// Whether every byte of the line is a zero byte, a blank, a tab, a carriage
// return or a line feed.
bool plainly_blank(const char* line, std::size_t length) {
    for (std::size_t k = 0; k < length; ++k) {
        if (line[k] != '\0' && std::strchr(" \t\r\n", line[k]) == nullptr) return false;
    }
    return true;
}

// `size` bytes as one gzip member.
std::string gzip_member(const uint8_t* data, std::size_t size) {
    z_stream z{};
    require(deflateInit2(&z, 1, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) == Z_OK);
    std::string out(deflateBound(&z, size) + 32, '\0');
    z.next_in = const_cast<uint8_t*>(data);
    z.avail_in = static_cast<uInt>(size);
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    require(deflate(&z, Z_FINISH) == Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

// Reads `file` of `stream_size` bytes (inflating when asked) as the loader
// does; unless `checked` is false its lines must be those of the `size`
// plain bytes at `data`, every byte of the stream taken.
void load_and_check(std::FILE* file, std::size_t stream_size, bool inflate_gzip,
                    const uint8_t* data, std::size_t size, bool checked,
                    std::vector<line_fault>* faults = nullptr) {
    all_entries = static_cast<log_entry*>(std::malloc(SMALL_CAPACITY * sizeof(log_entry)));
    max_entries = SMALL_CAPACITY;
    total_entries = 0;
    std::size_t offset = 0;
    {
        line_reader reader(file, inflate_gzip);
        while (const char* line = reader.next_line()) {
            if (checked) check_line(line, reader.line_length(), data, size, offset);
            const bool blank = is_blank_line(line, reader.line_length());
            require(blank == plainly_blank(line, reader.line_length()));
            if (blank) continue;
            mem_expand_dynamically();
            require(total_entries < max_entries);
            log_entry& entry = all_entries[total_entries];
            line_fault fault = parse_log_line(line, reader.line_length(), SOURCE_PATH, entry);
            require(reference::agrees(reference::parse(line, reader.line_length(), SOURCE_PATH),
                                      fault, entry));
            if (fault == line_fault::none) ++total_entries;
            if (faults != nullptr) faults->push_back(fault);
        }
        if (checked) require(!reader.failed() && reader.bytes_read() == stream_size);
    }
    if (checked) require(offset == size);
    cleanup_memory();
}

// The chunks of `reader` parsed on the four threads of `lines`; every line
// that is not blank gives the fault `faults` holds for it, in order.
template <class Reader>
void parse_chunks(Reader& reader, chunk_lines& lines, const std::vector<line_fault>& faults) {
    std::size_t seen = 0;
    std::vector<log_entry> slots;
    while (const line_chunk* chunk = reader.next_chunk(lines)) {
        slots.resize(lines.record_lines());
        lines.parse(0, slots.size(), slots.data(), SOURCE_PATH, 0);
        for (std::size_t k = 0; k < slots.size(); ++k) {
            const line_fault fault = lines.settle(k, slots[k]);
            require(seen < faults.size() && fault == faults[seen++]);
            const std::string line(lines.text(k), lines.length(k));
            require(reference::agrees(reference::parse(line.c_str(), line.size(), SOURCE_PATH),
                                      fault, slots[k]));
        }
    }
    require(!reader.failed() && seen == faults.size());
    release_long_texts();
}

// The input repeated past four parts of the least length, its lines found
// in parts on four threads: each record line, its number and the blank
// lines before it as a walk over the lines one by one has them.
void find_across_parts(worker_pool& pool, const uint8_t* data, std::size_t size) {
    constexpr std::size_t FOUR_PARTS = (std::size_t{4} << 16) + 1;
    if (size == 0) return;
    std::string text;
    while (text.size() < FOUR_PARTS) text.append(reinterpret_cast<const char*>(data), size);
    chunk_lines lines(pool);
    lines.find_lines({text.data(), text.size(), text.size()});
    std::size_t k = 0;
    int64_t number = 0;
    int64_t blanks = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t found = text.find('\n', at);
        const std::size_t end = found == std::string::npos ? text.size() : found + 1;
        ++number;
        if (is_blank_line(text.data() + at, end - at)) {
            ++blanks;
        } else {
            require(k < lines.record_lines() && lines.text(k) == text.data() + at &&
                    lines.length(k) == end - at && lines.line_in_chunk(k) == number &&
                    lines.blank_before(k) == blanks);
            ++k;
            blanks = 0;
        }
        at = end;
    }
    require(k == lines.record_lines() && lines.blank_before(k) == blanks);
}

// The plain bytes parsed on four threads, read by the stream's reader thread
// and, from a regular file, by the parsing threads themselves.
void load_in_parallel(const uint8_t* data, std::size_t size,
                      const std::vector<line_fault>& faults) {
    worker_pool pool(4);
    chunk_lines lines(pool);
    std::FILE* stream = open_contents(data, size);
    if (stream == nullptr) std::abort();
    {
        chunk_reader reader(stream, false);
        parse_chunks(reader, lines, faults);
    }
    std::fclose(stream);

    const int descriptor = memfd_create("fuzz_loader", MFD_CLOEXEC);
    if (descriptor < 0 || write(descriptor, data, size) != static_cast<ssize_t>(size)) std::abort();
    std::FILE* file = fdopen(descriptor, "r");
    if (file == nullptr) std::abort();
    std::rewind(file);
    {
        file_chunks reader(pool, file);
        parse_chunks(reader, lines, faults);
    }
    std::fclose(file);
    find_across_parts(pool, data, size);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The store reports its growth; nobody reads it here.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::FILE* file = open_contents(data, size);
    if (file == nullptr) std::abort();
    std::vector<line_fault> faults;
    load_and_check(file, size, false, data, size, true, &faults);
    std::fclose(file);
    load_in_parallel(data, size, faults);

    // The input as gzip rotations are written, in two members.
    const std::size_t half = size / 2;
    std::string packed = gzip_member(data, half) + gzip_member(data + half, size - half);
    file = fmemopen(packed.data(), packed.size(), "r");
    if (file == nullptr) std::abort();
    load_and_check(file, packed.size(), true, data, size, true);
    std::fclose(file);

    // The input itself inflated, whatever it holds: damaged gzip fails, never
    // crashes.
    if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
        file = open_contents(data, size);
        if (file == nullptr) std::abort();
        load_and_check(file, size, true, data, size, false);
        std::fclose(file);
    }
    return 0;
}
