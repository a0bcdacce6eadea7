#include "ingest/log_parser.h"

#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "ingest/clock.h"
#include "ingest/load_progress.h"
#include "ingest/log_store.h"

namespace {

constexpr char MSG_FORMAT_TIMESTAMP[] =
    "ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n"
    "Der Fehler ist beim Prüfen des Timestamps aufgetreten, dieser sollte folgendes Format "
    "haben:\n[DD/MMM/YYYY:HH:MM:SS +0000]\n";
constexpr char MSG_FORMAT_METHOD[] =
    "ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n"
    "Der Fehler ist beim Prüfen der HTTP-Methode aufgetreten. Diese steht innerhalb eines "
    "Strings zusammen mit dem URL-Pfad:\n\"GET /.git/config HTTP/1.1\"\n";
constexpr char MSG_FORMAT_REFERRER[] =
    "ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n"
    "Der Fehler ist beim Prüfen des Referrer-Feldes aufgetreten.\n";
constexpr char MSG_FORMAT_USER_AGENT[] =
    "ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n"
    "Der Fehler ist beim Prüfen des User-Agent aufgetreten. Dieser steht innerhalb eines "
    "Strings:\n\"Mozilla/5.0 (compatible; Nmap Scripting Engine)\"\n";

constexpr char ATYPICAL_METHOD[] = "ATYPICAL";
constexpr const char* MONTH_NAMES[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// A method of ten letters would not fit its field with the terminator.
constexpr std::size_t LONGEST_METHOD = sizeof(log_entry::method) - 1;

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

const char* pass_token(const char* p) {
    while (*p != ' ' && *p != '\0') ++p;
    return p;
}

const char* skip_to(const char* p, char stop) {
    while (*p != stop && *p != '\0') ++p;
    return p;
}

const char* pass_if(const char* p, char expected) { return *p == expected ? p + 1 : p; }

// Reads the digits under the cursor into `field`, holding it at the largest
// 32-bit value instead of overflowing.
const char* read_number(const char* p, int32_t& field) {
    constexpr int32_t largest = std::numeric_limits<int32_t>::max();
    field = 0;
    for (; is_digit(*p); ++p) {
        int digit = *p - '0';
        field = field > (largest - digit) / 10 ? largest : field * 10 + digit;
    }
    return p;
}

// Copies until one of `stops` (or the end) or until the field is full, then
// terminates it. Returns the position of the first byte not copied.
const char* copy_until(char* dest, std::size_t size, const char* src, const char* stops) {
    std::size_t length = 0;
    while (length + 1 < size && src[length] != '\0' && std::strchr(stops, src[length]) == nullptr) {
        ++length;
    }
    std::memcpy(dest, src, length);
    dest[length] = '\0';
    return src + length;
}

void copy_bounded(char* dest, std::size_t size, const char* src) { copy_until(dest, size, src, ""); }

// A remote user that holds blanks pushes the time out of place. When the
// text up to the request's quote holds a blank before a '[', the user ends at
// the last such blank and the time starts at that bracket.
const char* find_time_after_spaced_user(const char* user, const char* cursor) {
    if (*cursor == '[') return cursor;
    const char* request_quote = skip_to(user, '"');
    const char* bracket = nullptr;
    for (const char* p = user; p + 1 < request_quote; ++p) {
        if (p[0] == ' ' && p[1] == '[') bracket = p + 1;
    }
    return bracket != nullptr ? bracket : cursor;
}

// "+0200" or "-0500" after the seconds, as minutes east of UTC; 0 if absent.
int32_t read_utc_offset(const char* p) {
    p = skip_spaces(p);
    if ((*p != '+' && *p != '-') || !is_digit(p[1]) || !is_digit(p[2]) || !is_digit(p[3]) ||
        !is_digit(p[4])) {
        return 0;
    }
    int32_t minutes = ((p[1] - '0') * 10 + (p[2] - '0')) * 60 + (p[3] - '0') * 10 + (p[4] - '0');
    return *p == '-' ? -minutes : minutes;
}

// The bracketed time, cursor on the '['; returns the position after it.
const char* parse_time(const char* p, log_entry& entry) {
    log_time& time = entry.time;
    p = pass_if(read_number(p + 1, time.day), '/');
    char month_name[4] = {};
    p = copy_until(month_name, sizeof month_name, p, "/");
    time.month = month_name_to_number(month_name);
    p = pass_if(read_number(pass_if(p, '/'), time.year), ':');
    p = pass_if(read_number(p, time.hour), ':');
    p = pass_if(read_number(p, time.minute), ':');
    p = read_number(p, time.second);
    entry.utc_offset_minutes = read_utc_offset(p);
    return pass_if(skip_to(p, ']'), ']');
}

bool is_method(const char* candidate) {
    std::size_t length = std::strlen(candidate);
    if (length == 0 || length > LONGEST_METHOD) return false;
    for (std::size_t i = 0; i < length; ++i) {
        if (!is_letter(candidate[i])) return false;
    }
    return true;
}

// The quoted request, cursor after its opening quote; returns the position
// after its closing quote.
const char* parse_request(const char* p, log_entry& entry) {
    char candidate[50];
    copy_until_space(candidate, p, sizeof candidate);
    if (is_method(candidate)) {
        copy_bounded(entry.method, sizeof entry.method, candidate);
        p = skip_spaces(pass_token(p));
        p = copy_until(entry.url_path, sizeof entry.url_path, p, " \"");
    } else {
        copy_bounded(entry.method, sizeof entry.method, ATYPICAL_METHOD);
        p = copy_until(entry.url_path, sizeof entry.url_path, p, "\"");
    }
    return pass_if(skip_to(p, '"'), '"');
}

}  // namespace

int is_space(char c) { return c == ' ' || c == '\t' ? 1 : 0; }

const char* skip_spaces(const char* p) {
    while (is_space(*p)) ++p;
    return p;
}

void copy_until_space(char* dest, const char* src, std::size_t size) {
    copy_until(dest, size, src, " ");
}

int month_name_to_number(const char* name) {
    for (std::size_t i = 0; i < std::size(MONTH_NAMES); ++i) {
        if (std::strncmp(name, MONTH_NAMES[i], 3) == 0) return static_cast<int>(i) + 1;
    }
    return 1;
}

line_fault parse_log_line(const char* line, const char* source_path, log_entry& entry) {
    const char* p = skip_spaces(line);
    copy_until_space(entry.ip_address, p, sizeof entry.ip_address);
    p = skip_spaces(pass_token(p));
    p = skip_spaces(pass_token(p));  // placeholder token
    const char* user = p;
    p = skip_spaces(pass_token(p));
    p = find_time_after_spaced_user(user, p);

    if (*p != '[') return line_fault::timestamp;
    p = skip_spaces(parse_time(p, entry));

    if (*p != '"') return line_fault::method;
    p = skip_spaces(parse_request(p + 1, entry));
    p = skip_spaces(read_number(p, entry.status_code));
    p = skip_spaces(read_number(p, entry.bytes_sent));

    if (*p != '"') return line_fault::referrer;
    p = skip_spaces(pass_if(skip_to(p + 1, '"'), '"'));

    if (*p != '"') return line_fault::user_agent;
    copy_until(entry.user_agent, sizeof entry.user_agent, p + 1, "\"");

    get_current_timestamp(entry.parsing_timestamp, sizeof entry.parsing_timestamp);
    copy_bounded(entry.source_file, sizeof entry.source_file, source_path);
    return line_fault::none;
}

const char* line_fault_message(line_fault fault) {
    switch (fault) {
        case line_fault::timestamp: return MSG_FORMAT_TIMESTAMP;
        case line_fault::method: return MSG_FORMAT_METHOD;
        case line_fault::referrer: return MSG_FORMAT_REFERRER;
        case line_fault::user_agent: return MSG_FORMAT_USER_AGENT;
        case line_fault::none: break;
    }
    return "";
}

int parse_simple_log_line(const char* line, int32_t index, const char* source_path) {
    line_fault fault = parse_log_line(line, source_path, all_entries[index]);
    if (fault != line_fault::none) {
        clear_progress_line();
        std::puts(line_fault_message(fault));
        cleanup_and_exit();
    }
    return 1;
}
