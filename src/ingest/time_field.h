#ifndef VELDRASK_INGEST_TIME_FIELD_H
#define VELDRASK_INGEST_TIME_FIELD_H

// The bracketed time of an access-log line: the time as nginx writes it,
// tested and read in two blocks, and any other time text part by part, each
// with the test of a real instant. It lives in a header so that the
// parser's walk gets it inlined.
#include <cstddef>
#include <cstdint>

#include "ingest/byte_block.h"
#include "ingest/field_scan.h"
#include "ingest/log_entry.h"
#include "ingest/month_names.h"
#include "ingest/packed_digits.h"
#include "ingest/real_instant.h"

inline int32_t two_digits(const char* p) {
    return (p[0] - '0') * 10 + (p[1] - '0');
}

// The whole time as nginx writes it, "DD/Mon/YYYY:HH:MM:SS +hhmm]" with one of
// the twelve month names (p after the '['): read as the general walk would,
// offset included, and the position after the ']' returned; null when the
// text is shaped otherwise. The shape is tested on two blocks, bytes 0 to 15
// and 11 to 26, which lie within the line when `line.end` is at least 26
// bytes on.
[[gnu::always_inline]] inline const char* parse_nginx_time(const line_span& line, const char* p,
                                                           log_entry& entry) {
    if (line.end - p < 26) return nullptr;
    // Bytes 0 to 15: "DD/Mon/YYYY:HH:M"; bytes 11 to 26: ":HH:MM:SS +hhmm]". A
    // byte XORed with its pattern byte is at most 9 for a digit ('0' in the
    // pattern) and 0 for the marks; the month and the sign are tested apart.
    constexpr unsigned char D = '0';
    constexpr unsigned char ANY = 0;
    constexpr byte_block FIRST_PATTERN = {D, D, '/', ANY, ANY, ANY, '/', D,
                                          D, D, D,   ':', D,   D,   ':', D};
    constexpr byte_block FIRST_LIMIT = {9, 9, 0, 255, 255, 255, 0, 9, 9, 9, 9, 0, 9, 9, 0, 9};
    constexpr byte_block SECOND_PATTERN = {':', D,   D,   ':', D, D, ':', D,
                                           D,   ' ', ANY, D,   D, D, D,   ']'};
    constexpr byte_block SECOND_LIMIT = {0, 9, 9, 0, 9, 9, 0, 9, 9, 0, 255, 9, 9, 9, 9, 0};
    const byte_block first = load_block(p) ^ FIRST_PATTERN;
    const byte_block second = load_block(p + 11) ^ SECOND_PATTERN;
    const char sign = p[21];
    const int month = known_month(p + 3);
    if (bits_of(first <= FIRST_LIMIT) != 0xFFFF || bits_of(second <= SECOND_LIMIT) != 0xFFFF ||
        (sign != '+' && sign != '-') || month == 0) {
        return nullptr;
    }
    log_time& time = entry.time;
    time.day = two_digits(p);
    time.month = month;
    time.year = two_digits(p + 7) * 100 + two_digits(p + 9);
    time.hour = two_digits(p + 12);
    time.minute = two_digits(p + 15);
    time.second = two_digits(p + 18);
    const int32_t offset_hours = two_digits(p + 22);
    const int32_t offset_minutes = two_digits(p + 24);
    const int32_t minutes = offset_hours * 60 + offset_minutes;
    entry.utc_offset_minutes = sign == '-' ? -minutes : minutes;
    // Surely a real instant, as nearly every time is: a day of 1 to 28, an
    // hour, minute and second of a day, a year from 1 on (four digits end at
    // 9999) and an offset below 14 hours. Any other time is looked at in full.
    const bool surely_real = (static_cast<uint32_t>(time.day - 1) < 28u) & (time.hour <= 23) &
                             (time.minute <= 59) & (time.second <= 59) & (time.year >= 1) &
                             (offset_minutes <= 59) & (offset_hours <= 13);
    if (!surely_real &&
        !(is_real_clock_time(time) && is_real_utc_offset(offset_hours, offset_minutes))) {
        entry.marks |= ENTRY_INVALID_TIME;
    }
    return p + 27;
}

// read_number for a part of the time; notes in `missing` a part without digits.
inline const char* read_time_part(const char* p, int32_t& field, bool& missing) {
    const char* after = read_number(p, field);
    missing = missing || after == p;
    return after;
}

// Any other time text, field by field (p after the '['): each part is read
// as far as it has digits, a missing one is 0, an unknown month 1. Returns
// the position after the seconds; `complete` tells whether every part had
// its digits and the month its name.
inline const char* parse_any_time(const char* p, log_time& time, bool& complete) {
    bool missing = false;
    p = pass_if(read_time_part(p, time.day, missing), '/');
    char month_name[4] = {};
    for (std::size_t k = 0; k + 1 < sizeof month_name && *p != '/' && *p != '\0'; ++k) {
        month_name[k] = *p++;
    }
    time.month = month_name_to_number(month_name);
    missing = missing || known_month(month_name) == 0;
    p = pass_if(read_time_part(pass_if(p, '/'), time.year, missing), ':');
    p = pass_if(read_time_part(p, time.hour, missing), ':');
    p = pass_if(read_time_part(p, time.minute, missing), ':');
    p = read_time_part(p, time.second, missing);
    complete = !missing;
    return p;
}

// "+0200" or "-0500" after the seconds, as minutes east of UTC, into
// `offset`, 0 if absent; returns false for an offset present that is no real
// one.
inline bool read_utc_offset(const char* p, int32_t& offset) {
    offset = 0;
    p = skip_spaces(p);
    if ((*p != '+' && *p != '-') || !is_digit(p[1]) || !is_digit(p[2]) || !is_digit(p[3]) ||
        !is_digit(p[4])) {
        return true;
    }
    const int32_t hours = (p[1] - '0') * 10 + (p[2] - '0');
    const int32_t minutes = (p[3] - '0') * 10 + (p[4] - '0');
    offset = *p == '-' ? -(hours * 60 + minutes) : hours * 60 + minutes;
    return is_real_utc_offset(hours, minutes);
}

// The bracketed time, cursor on the '['; returns the position after it.
// Inlined into the walk, its one caller, as the steps before it are.
[[gnu::always_inline]] inline const char* parse_time(const line_span& line, const char* p,
                                                     log_entry& entry) {
    if (const char* after = parse_nginx_time(line, p + 1, entry)) return after;
    bool complete = false;
    p = parse_any_time(p + 1, entry.time, complete);
    const bool real_offset = read_utc_offset(p, entry.utc_offset_minutes);
    if (!complete || !real_offset || !is_real_clock_time(entry.time)) {
        entry.marks |= ENTRY_INVALID_TIME;
    }
    return pass_if(find_stop<']'>(line, p), ']');
}

#endif
