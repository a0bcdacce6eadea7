#ifndef VELDRASK_TESTS_REFERENCE_REFERENCE_PARSER_H
#define VELDRASK_TESTS_REFERENCE_REFERENCE_PARSER_H

// The line parser written the plain way: one cursor walking the
// zero-terminated text byte by byte, step after step, to hold the real
// (tuned) parser against.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "ingest/log_parser.h"
#include "ingest/long_texts.h"
#include "ingest/record_texts.h"

namespace reference {

struct parsed_line {
    line_fault fault = line_fault::none;
    std::string ip, method, url, user_agent, source;
    std::string whole_url, whole_user_agent;  // as they stood in the line
    int32_t status = 0, offset = 0;
    int64_t bytes = 0;  // held at the largest 64-bit value
    bool bytes_held = false;
    // The texts kept for the export of every field.
    std::string user, protocol, referrer, forwarded_for = "-", local_time;
    int32_t day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    bool invalid_time = false;
};

class cursor {
   public:
    explicit cursor(const char* p) : p_(p) {}
    char at() const { return *p_; }
    const char* where() const { return p_; }
    void move_to(const char* p) { p_ = p; }
    void skip_white() {
        while (*p_ == ' ' || *p_ == '\t') ++p_;
    }
    void pass_token() {
        while (*p_ != ' ' && *p_ != '\0') ++p_;
    }
    void pass_if(char c) {
        if (*p_ == c) ++p_;
    }
    void run_to(char c) {
        while (*p_ != c && *p_ != '\0') ++p_;
    }
    // Reads digits, held at the largest 32-bit value.
    int32_t number() {
        const char* start = p_;
        int32_t value = digits();
        no_digits_ = start == p_;
        return value;
    }
    // Reads digits into a 64-bit value, held at its largest; `held` tells
    // whether it had to be.
    int64_t long_number(bool& held) {
        int64_t value = 0;
        held = false;
        while (*p_ >= '0' && *p_ <= '9') {
            if (held || __builtin_mul_overflow(value, 10, &value) ||
                __builtin_add_overflow(value, *p_ - '0', &value)) {
                value = INT64_MAX;
                held = true;
            }
            ++p_;
        }
        return value;
    }
    // Whether the last number() found no digit.
    bool had_no_digits() const { return no_digits_; }
    // Copies until one of `stops` or the end, at most `longest` bytes.
    std::string copy(const char* stops, std::size_t longest) {
        std::string out;
        while (out.size() < longest && *p_ != '\0' && std::strchr(stops, *p_) == nullptr) {
            out += *p_++;
        }
        return out;
    }

   private:
    int32_t digits() {
        int64_t value = 0;
        while (*p_ >= '0' && *p_ <= '9') {
            value = value * 10 + (*p_ - '0');
            if (value > INT32_MAX) value = INT32_MAX;
            ++p_;
        }
        return static_cast<int32_t>(value);
    }

    const char* p_;
    bool no_digits_ = false;
};

inline bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// 1 to 12 for one of the twelve names, 0 for any other text.
inline int32_t month_number(const std::string& name) {
    static const char* const names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int k = 0; k < 12; ++k) {
        if (name == names[k]) return k + 1;
    }
    return 0;
}

// Whether the date exists: months of 30 and 31 days, February of 28, or 29
// in a leap year.
inline bool date_exists(int32_t day, int32_t month, int32_t year) {
    if (year < 1 || year > 9999 || day < 1) return false;
    if (month == 2) {
        bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
        return day <= (leap ? 29 : 28);
    }
    bool short_month = month == 4 || month == 6 || month == 9 || month == 11;
    return day <= (short_month ? 30 : 31);
}

inline bool letters_only(const std::string& text) {
    for (char c : text) {
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
    }
    return !text.empty();
}

// The last '[' after a blank from `after_address` on that stands before the
// line's first double quote, or null (also when the line has no quote).
inline const char* last_spaced_bracket(const char* line, const char* after_address) {
    const char* quote = line;
    while (*quote != '"' && *quote != '\0') ++quote;
    if (*quote != '"') return nullptr;
    const char* bracket = nullptr;
    for (const char* p = after_address; p + 1 < quote; ++p) {
        if (p[0] == ' ' && p[1] == '[') bracket = p + 1;
    }
    return bracket;
}

// The rest of a line, from the cursor that should stand on the time's '['.
inline parsed_line parse_from_time(parsed_line r, cursor c, const char* source) {
    if (c.at() != '[') {
        r.fault = line_fault::timestamp;
        return r;
    }
    c.move_to(c.where() + 1);
    cursor time_text = c;
    r.local_time = time_text.copy("]", std::string::npos);
    bool missing = false;
    r.day = c.number();
    missing = missing || c.had_no_digits();
    c.pass_if('/');
    const int32_t month = month_number(c.copy("/", 3));
    r.month = month == 0 ? 1 : month;
    c.pass_if('/');
    r.year = c.number();
    missing = missing || c.had_no_digits();
    c.pass_if(':');
    r.hour = c.number();
    missing = missing || c.had_no_digits();
    c.pass_if(':');
    r.minute = c.number();
    missing = missing || c.had_no_digits();
    c.pass_if(':');
    r.second = c.number();
    missing = missing || c.had_no_digits();
    cursor zone = c;
    zone.skip_white();
    const char* z = zone.where();
    bool real_offset = true;
    if ((z[0] == '+' || z[0] == '-') && is_digit(z[1]) && is_digit(z[2]) && is_digit(z[3]) &&
        is_digit(z[4])) {
        int32_t hours = (z[1] - '0') * 10 + (z[2] - '0');
        int32_t minutes = (z[3] - '0') * 10 + (z[4] - '0');
        r.offset = (z[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
        real_offset = minutes < 60 && (hours < 14 || (hours == 14 && minutes == 0));
    }
    r.invalid_time = missing || month == 0 || !real_offset ||
                     !date_exists(r.day, r.month, r.year) || r.hour > 23 || r.minute > 59 ||
                     r.second > 59;
    c.run_to(']');
    c.pass_if(']');

    c.skip_white();
    if (c.at() != '"') {
        r.fault = line_fault::method;
        return r;
    }
    c.move_to(c.where() + 1);
    cursor request = c;
    std::string candidate = request.copy(" ", 49);
    if (candidate.size() <= 9 && letters_only(candidate)) {
        r.method = candidate;
        c.pass_token();
        c.skip_white();
        r.whole_url = c.copy(" \"", std::string::npos);
        c.skip_white();
        r.protocol = c.copy("\"", std::string::npos);
    } else {
        r.method = "ATYPICAL";
        r.whole_url = c.copy("\"", std::string::npos);
    }
    r.url = r.whole_url.substr(0, 1023);
    c.run_to('"');
    c.pass_if('"');

    c.skip_white();
    r.status = c.number();
    c.skip_white();
    r.bytes = c.long_number(r.bytes_held);
    c.skip_white();
    if (c.at() != '"') {
        r.fault = line_fault::referrer;
        return r;
    }
    c.move_to(c.where() + 1);
    r.referrer = c.copy("\"", std::string::npos);
    c.pass_if('"');
    c.skip_white();
    if (c.at() != '"') {
        r.fault = line_fault::user_agent;
        return r;
    }
    c.move_to(c.where() + 1);
    r.whole_user_agent = c.copy("\"", std::string::npos);
    if (c.at() == '"') {
        c.move_to(c.where() + 1);
        c.skip_white();
        if (c.at() == '"') {
            c.move_to(c.where() + 1);
            r.forwarded_for = c.copy("\"", std::string::npos);
        }
    }
    r.user_agent = r.whole_user_agent.substr(0, 255);
    r.source = std::string(source).substr(0, 255);
    return r;
}

// The remote user: from after the placeholder and its blanks up to the
// time's '[', trailing blanks dropped.
inline std::string user_before(cursor after_address, const char* time) {
    after_address.skip_white();
    after_address.pass_token();
    after_address.skip_white();
    std::string user;
    for (const char* p = after_address.where(); p < time; ++p) user += *p;
    while (!user.empty() && (user.back() == ' ' || user.back() == '\t')) user.pop_back();
    return user;
}

inline parsed_line parse(const char* line, const char* source) {
    parsed_line r;
    cursor c(line);
    c.skip_white();
    cursor address = c;
    r.ip = address.copy(" ", 49);
    c.pass_token();
    const cursor after_address = c;
    // The time opens at the last blank and '[' before the line's first
    // quote; without one, after the placeholder and the remote user.
    if (const char* bracket = last_spaced_bracket(line, c.where())) {
        c.move_to(bracket);
    } else {
        c.skip_white();
        c.pass_token();  // placeholder
        c.skip_white();
        c.pass_token();  // remote user
        c.skip_white();
    }
    r.user = user_before(after_address, c.where());
    return parse_from_time(r, c, source);
}

// A line of `length` bytes as the loader hands it over: a leading run of
// zero bytes, blanks and tabs passed over, the rest read up to its first
// zero byte.
inline parsed_line parse(const char* line, std::size_t length, const char* source) {
    std::size_t start = 0;
    while (start < length && (line[start] == '\0' || line[start] == ' ' || line[start] == '\t')) {
        ++start;
    }
    return parse(line + start, source);
}

inline std::string local_time_of(const log_entry& e) {
    char room[LOCAL_TIME_ROOM];
    return std::string(local_time_text(e, room));
}

// Whether the tuned parser's result agrees with the plain one: the same
// fault, and for an accepted line the same fields.
inline bool agrees(const parsed_line& want, line_fault fault, const log_entry& e) {
    if (fault != want.fault) return false;
    if (fault != line_fault::none) return true;
    return want.ip == e.ip_address && want.method == e.method && want.url == e.url_path &&
           want.status == e.status_code &&
           std::min<int64_t>(want.bytes, INT32_MAX) == e.bytes_sent && want.day == e.time.day &&
           want.month == e.time.month && want.year == e.time.year && want.hour == e.time.hour &&
           want.minute == e.time.minute && want.second == e.time.second &&
           want.offset == e.utc_offset_minutes && want.user_agent == e.user_agent &&
           want.source == e.source_file && want.whole_url == full_url_path(e) &&
           want.whole_user_agent == full_user_agent(e) &&
           want.invalid_time == has_invalid_time(e) && want.bytes == body_bytes_of(e) &&
           want.bytes_held == ((e.marks & ENTRY_BODY_BYTES_CLAMPED) != 0) &&
           want.user == remote_user_text(e) && want.protocol == protocol_text(e) &&
           want.referrer == referrer_text(e) && want.forwarded_for == forwarded_for_text(e) &&
           want.local_time == local_time_of(e);
}

}  // namespace reference

#endif
