// Decimal numbers written by hand, as printf writes them, for the texts put
// together a byte at a time.
#ifndef VELDRASK_REPORTS_DECIMAL_TEXT_H
#define VELDRASK_REPORTS_DECIMAL_TEXT_H

#include <cstdint>

// The most characters a 32-bit number takes: a sign and ten digits; a
// 64-bit one: a sign and nineteen digits.
inline constexpr int INT32_TEXT_MAX = 11;
inline constexpr int INT64_TEXT_MAX = 20;

// Writes `value` at `out` as "%0<width>lld" does ("%lld" with width 1): a
// minus sign first, then the digits, with leading zeros up to `width`
// characters in all. Returns the end; writes no terminator and at most the
// larger of width and INT64_TEXT_MAX bytes (INT32_TEXT_MAX for a value that
// fits 32 bits).
inline char* put_decimal(char* out, int64_t value, int width = 1) {
    char digits[19];
    int count = 0;
    auto magnitude = static_cast<uint64_t>(value);
    if (value < 0) magnitude = 0u - magnitude;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) {
        *out++ = '-';
        --width;
    }
    for (; width > count; --width) *out++ = '0';
    while (count > 0) *out++ = digits[--count];
    return out;
}

#endif
