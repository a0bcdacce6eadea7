// The moves of fixed texts and of bytes already written that the export's
// rows are put together from.
#ifndef VELDRASK_REPORTS_ROW_BYTES_H
#define VELDRASK_REPORTS_ROW_BYTES_H

#include <cstddef>
#include <cstring>

// Writes a fixed text without its terminator at `out`; returns the end.
template <std::size_t N>
char* put_fixed(char* out, const char (&text)[N]) {
    std::memcpy(out, text, N - 1);
    return out + N - 1;
}

// Appends the bytes of [begin, end), which lie earlier in the same row;
// returns the end.
inline char* put_again(char* out, const char* begin, const char* end) {
    const auto length = static_cast<std::size_t>(end - begin);
    std::memcpy(out, begin, length);
    return out + length;
}

#endif
