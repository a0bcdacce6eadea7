// The loader's core on arbitrary file contents: the line reader splits the
// bytes into physical lines; a blank one is passed over, as the loader does,
// and every other is parsed (with the length the reader reports) into the
// next record of a store that starts small so that it grows often, and
// checked against the plain parser. A line that does not fit ends the real
// program; here it is left uncounted and loading goes on, so one input
// exercises every line it holds. The store's release frees the long texts.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ingest/line_reader.h"
#include "ingest/log_parser.h"
#include "ingest/log_store.h"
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

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // The store reports its growth; nobody reads it here.
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::FILE* file = open_contents(data, size);
    if (file == nullptr) std::abort();

    all_entries = static_cast<log_entry*>(std::malloc(SMALL_CAPACITY * sizeof(log_entry)));
    max_entries = SMALL_CAPACITY;
    total_entries = 0;
    std::size_t offset = 0;
    {
        line_reader reader(file);
        while (const char* line = reader.next_line()) {
            check_line(line, reader.line_length(), data, size, offset);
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
        }
        require(!reader.failed());
        require(reader.bytes_read() == size);
    }
    require(offset == size);
    std::fclose(file);
    cleanup_memory();
    return 0;
}
