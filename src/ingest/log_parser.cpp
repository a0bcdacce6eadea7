#include "ingest/log_parser.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>

#include "ingest/byte_block.h"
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
static_assert(sizeof ATYPICAL_METHOD <= sizeof(log_entry::method));

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The walk knows where the line's text ends: `end` holds its terminating
// zero, and a zero byte before it ends the text just the same. Searches for
// stop bytes look at sixteen bytes at a time and never load past `end`.
struct line_span {
    const char* begin;
    const char* end;
};

// Bytes of the block that are zero or one of the stops.
template <char... Stops>
uint32_t stops_in(byte_block b) {
    return bits_of(((b == 0) | ... | (b == static_cast<unsigned char>(Stops))));
}

template <char... Stops>
bool is_stop(char c) {
    return c == '\0' || ((c == Stops) || ...);
}

// The first position at or after p (p <= line.end) that holds a zero byte or
// one of the stops; at most line.end.
template <char... Stops>
const char* find_stop(const line_span& line, const char* p) {
    // Whole blocks while sixteen bytes up to and with the terminator remain.
    for (; static_cast<std::size_t>(line.end - p) >= BLOCK_BYTES - 1; p += BLOCK_BYTES) {
        if (uint32_t bits = stops_in<Stops...>(load_block(p)); bits != 0) {
            return p + std::countr_zero(bits);
        }
    }
    // The rest lies in the last sixteen bytes of the line, if it has as many;
    // the terminator there guarantees a hit.
    if (static_cast<std::size_t>(line.end - line.begin) >= BLOCK_BYTES - 1) {
        const char* last = line.end - (BLOCK_BYTES - 1);
        uint32_t bits = stops_in<Stops...>(load_block(last)) >> (p - last);
        return p + std::countr_zero(bits);
    }
    while (!is_stop<Stops...>(*p)) ++p;
    return p;
}

// The same as skip_spaces, quicker where no white space or a single blank
// stands, as between most fields.
const char* skip_gap(const char* p) {
    const auto c = static_cast<unsigned char>(p[0]);
    if (c > ' ') return p;
    if (c == ' ' && static_cast<unsigned char>(p[1]) > ' ') return p + 1;
    return skip_spaces(p);
}

// find_stop for a stop that mostly lies within `Blocks` blocks (1 to 4) of p:
// they are tested at once, so that the search takes the same way for most
// lines.
template <std::size_t Blocks, char... Stops>
const char* find_near_stop(const line_span& line, const char* p) {
    static_assert(Blocks >= 1 && Blocks <= 4);
    constexpr std::size_t NEAR_BYTES = Blocks * BLOCK_BYTES;
    if (static_cast<std::size_t>(line.end - p) < NEAR_BYTES - 1) return find_stop<Stops...>(line, p);
    uint64_t bits = 0;
    for (std::size_t b = 0; b < NEAR_BYTES; b += BLOCK_BYTES) {
        bits |= uint64_t{stops_in<Stops...>(load_block(p + b))} << b;
    }
    if (bits != 0) return p + std::countr_zero(bits);
    return find_stop<Stops...>(line, p + NEAR_BYTES);
}

// Past a token: to the next blank or the end. Tokens are mostly one byte.
const char* pass_token(const char* p) {
    while (*p != ' ' && *p != '\0') ++p;
    return p;
}

const char* pass_if(const char* p, char expected) { return *p == expected ? p + 1 : p; }

// Reads the digits under the cursor into `field`, holding it at the largest
// 32-bit value instead of overflowing.
const char* read_number(const char* p, int32_t& field) {
    constexpr int64_t largest = std::numeric_limits<int32_t>::max();
    int64_t value = 0;  // never above largest, so value * 10 + 9 cannot overflow
    for (; is_digit(*p); ++p) value = std::min(value * 10 + (*p - '0'), largest);
    field = static_cast<int32_t>(value);
    return p;
}

constexpr uint64_t ZEROS = 0x3030303030303030u;

// The value of the first `digits` bytes of `word` (1 to 8, all digits, the
// first byte lowest): moved to the top of the word, zeros before them, then
// combined pairwise: 2, 4, then 8 digits.
uint32_t digits_value(uint64_t word, unsigned digits) {
    uint64_t value = ((word - ZEROS) & 0x0F0F0F0F0F0F0F0Fu) << (64 - 8 * digits);
    value = (value * 2561) >> 8;
    value = ((value & 0x00FF00FF00FF00FFu) * 6553601) >> 16;
    value = ((value & 0x0000FFFF0000FFFFu) * 42949672960001u) >> 32;
    return static_cast<uint32_t>(value);
}

// The same for a number with eight bytes readable from p, as the fields of a
// line mostly are: its first eight bytes are tested and converted at once.
const char* read_short_number(const line_span& line, const char* p, int32_t& field) {
    if constexpr (std::endian::native == std::endian::little) {
        if (line.end - p >= 7) {
            const uint64_t word = load_word(p);
            constexpr uint64_t HIGH_NIBBLES = 0xF0F0F0F0F0F0F0F0u;
            // A byte is a digit when its high nibble is 3, before and after adding 6. A
            // carry out of a byte comes only from a byte that is no digit, so it can
            // spoil only bytes after the first one that is no digit.
            uint64_t not_digits = ((word & HIGH_NIBBLES) ^ ZEROS) |
                                  (((word + 0x0606060606060606u) & HIGH_NIBBLES) ^ ZEROS);
            if (not_digits != 0) {
                auto digits = static_cast<unsigned>(std::countr_zero(not_digits)) / 8;
                if (digits == 0) {
                    field = 0;
                    return p;
                }
                field = static_cast<int32_t>(digits_value(word, digits));
                return p + digits;
            }
        }
    }
    return read_number(p, field);
}

// Bit k set when byte k of the block is an ASCII digit.
uint32_t digits_in(byte_block b) {
    const byte_block digit_values = b - static_cast<unsigned char>('0');
    return bits_of(digit_values <= 9);
}

// Status and body bytes as nearly every line writes them, three digits, a
// blank, one to eight digits, a blank and the referrer's quote, all within
// one block from p: read as the general walk would, and the position of that
// quote returned; null when the text is shaped otherwise.
const char* read_usual_numbers(const line_span& line, const char* p, log_entry& entry) {
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    if (line.end - p < static_cast<std::ptrdiff_t>(BLOCK_BYTES - 1)) return nullptr;
    const uint32_t digits = digits_in(load_block(p));
    constexpr uint32_t STATUS_AND_FIRST_DIGIT = 0b10111;
    if ((digits & 0b11111) != STATUS_AND_FIRST_DIGIT || p[3] != ' ') return nullptr;
    // At most eight digits, so the bytes after them still lie in the block.
    const auto length = static_cast<unsigned>(std::countr_one(digits >> 4));
    const char* after = p + 4 + length;
    if (length > 8 || after[0] != ' ' || after[1] != '"') return nullptr;
    entry.status_code = (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
    entry.bytes_sent = static_cast<int32_t>(digits_value(load_word(p + 4), length));
    return after + 1;
}

// Copies n bytes, 1 <= n < 2 * sizeof(T), as two possibly overlapping
// moves of a T.
template <class T>
void copy_two(char* dest, const char* src, std::size_t n) {
    T head;
    T tail;
    std::memcpy(&head, src, sizeof head);
    std::memcpy(&tail, src + n - sizeof tail, sizeof tail);
    std::memcpy(dest, &head, sizeof head);
    std::memcpy(dest + n - sizeof tail, &tail, sizeof tail);
}

// Copies [src, stop) into `dest` and terminates it; returns stop. Fields are
// short, so the copy is done here in blocks rather than by a library call;
// it reads and writes only the bytes it copies.
const char* copy_span(char* dest, const char* src, const char* stop) {
    auto length = static_cast<std::size_t>(stop - src);
    if (length >= BLOCK_BYTES) {
        std::size_t k = 0;
        for (; k + BLOCK_BYTES < length; k += BLOCK_BYTES) {
            byte_block b = load_block(src + k);
            std::memcpy(dest + k, &b, BLOCK_BYTES);
        }
        byte_block last = load_block(src + length - BLOCK_BYTES);
        std::memcpy(dest + length - BLOCK_BYTES, &last, BLOCK_BYTES);
    } else if (length >= 8) {
        copy_two<uint64_t>(dest, src, length);
    } else if (length >= 4) {
        copy_two<uint32_t>(dest, src, length);
    } else {
        for (std::size_t k = 0; k < length; ++k) dest[k] = src[k];
    }
    dest[length] = '\0';
    return stop;
}

// Copies from src up to the first zero byte or stop, cut to fit a field of
// `size` bytes, and terminates the field; returns the position of that zero
// byte or stop, whether or not the field held all before it. Each block the
// search loads is stored into the field at once while it fits there, so a
// field of usual length is copied by its search; bytes of the field past the
// terminator then hold what followed in the line. `Step` blocks (1 or 2) are
// tested at a time: two for fields that mostly span more than one.
template <std::size_t Step, char... Stops>
[[gnu::always_inline]] inline const char* copy_field(const line_span& line, char* dest,
                                                     std::size_t size, const char* src) {
    static_assert(Step == 1 || Step == 2);
    constexpr std::size_t STEP_BYTES = Step * BLOCK_BYTES;
    const auto readable = static_cast<std::size_t>(line.end - src) + 1;
    const std::size_t whole = std::min(size, readable) & ~(BLOCK_BYTES - 1);
    auto end_field = [dest, src](std::size_t length) {
        dest[length] = '\0';
        return src + length;
    };
    std::size_t k = 0;
    // Whole steps, then a single block, while they fit both the line and the
    // field; so a stop found there lies within the field.
    for (; k + STEP_BYTES <= whole; k += STEP_BYTES) {
        uint32_t bits = 0;
        for (std::size_t b = 0; b < STEP_BYTES; b += BLOCK_BYTES) {
            const byte_block block = load_block(src + k + b);
            std::memcpy(dest + k + b, &block, BLOCK_BYTES);
            bits |= stops_in<Stops...>(block) << b;
        }
        if (bits != 0) return end_field(k + static_cast<std::size_t>(std::countr_zero(bits)));
    }
    if (k < whole) {
        const byte_block block = load_block(src + k);
        std::memcpy(dest + k, &block, BLOCK_BYTES);
        if (uint32_t bits = stops_in<Stops...>(block); bits != 0) {
            return end_field(k + static_cast<std::size_t>(std::countr_zero(bits)));
        }
        k += BLOCK_BYTES;
    }
    if (k > 0 && readable <= size) {
        // Less than a block of the line is left, all of it in the field: the
        // block that ends at the terminator holds it, and a stop for sure.
        const char* last = line.end - (BLOCK_BYTES - 1);
        const auto offset = static_cast<std::size_t>(last - src);
        const byte_block b = load_block(last);
        std::memcpy(dest + offset, &b, BLOCK_BYTES);
        const auto first_stop = static_cast<std::size_t>(std::countr_zero(stops_in<Stops...>(b)));
        return end_field(offset + first_stop);
    }
    const char* stop = find_stop<Stops...>(line, src + k);
    const auto length = std::min(static_cast<std::size_t>(stop - src), size - 1);
    if (length >= k) {
        copy_span(dest + k, src + k, src + length);
    } else {
        dest[length] = '\0';  // the stored blocks filled the field
    }
    return stop;
}

void copy_bounded(char* dest, std::size_t size, const char* src) {
    copy_span(dest, src, src + strnlen(src, size - 1));
}

// The last '[' that follows a blank between the remote user and the
// request's opening quote; null when there is none.
const char* last_spaced_bracket(const line_span& line, const char* user) {
    const char* request_quote = find_stop<'"'>(line, user);
    const char* bracket = nullptr;
    for (const char* p = user; p + 1 < request_quote; ++p) {
        if (p[0] == ' ' && p[1] == '[') bracket = p + 1;
    }
    return bracket;
}

// A remote user that holds blanks pushes the time out of place. When the
// text up to the request's quote holds a blank before a '[', the user ends at
// the last such blank and the time starts at that bracket.
const char* find_time_after_spaced_user(const line_span& line, const char* user,
                                        const char* cursor) {
    if (*cursor == '[') return cursor;
    const char* bracket = last_spaced_bracket(line, user);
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

int32_t two_digits(const char* p) { return (p[0] - '0') * 10 + (p[1] - '0'); }

// Any other time text, field by field (p after the '[').
const char* parse_any_time(const char* p, log_time& time) {
    p = pass_if(read_number(p, time.day), '/');
    char month_name[4] = {};
    for (std::size_t k = 0; k + 1 < sizeof month_name && *p != '/' && *p != '\0'; ++k) {
        month_name[k] = *p++;
    }
    time.month = month_name_to_number(month_name);
    p = pass_if(read_number(pass_if(p, '/'), time.year), ':');
    p = pass_if(read_number(p, time.hour), ':');
    p = pass_if(read_number(p, time.minute), ':');
    return read_number(p, time.second);
}

// The three bytes of a month name as one number, first byte lowest.
constexpr uint32_t month_key(const char* name) {
    auto byte = [name](std::size_t k) { return uint32_t{static_cast<unsigned char>(name[k])}; };
    return byte(0) | byte(1) << 8 | byte(2) << 16;
}

// Sixteen slots, one for each month at a place the key chooses.
constexpr unsigned month_slot(uint32_t key) { return (key * 26599u) >> 28; }

struct month_slots {
    uint32_t key[16] = {};
    int month[16] = {};
    bool distinct = true;
};

constexpr month_slots make_month_slots() {
    month_slots slots;
    for (std::size_t i = 0; i < std::size(MONTH_NAMES); ++i) {
        const uint32_t key = month_key(MONTH_NAMES[i]);
        const unsigned slot = month_slot(key);
        if (slots.month[slot] != 0) slots.distinct = false;
        slots.key[slot] = key;
        slots.month[slot] = static_cast<int>(i) + 1;
    }
    return slots;
}

constexpr month_slots MONTH_SLOTS = make_month_slots();
static_assert(MONTH_SLOTS.distinct, "every month needs a slot of its own");

// 1 to 12 when the three bytes at `name` are one of the month names, else 0.
int known_month(const char* name) {
    const uint32_t key = month_key(name);
    const unsigned slot = month_slot(key);
    return MONTH_SLOTS.key[slot] == key ? MONTH_SLOTS.month[slot] : 0;
}

// The whole time as nginx writes it, "DD/Mon/YYYY:HH:MM:SS +hhmm]" with one of
// the twelve month names (p after the '['): read as the general walk would,
// offset included, and the position after the ']' returned; null when the
// text is shaped otherwise. The shape is tested on two blocks, bytes 0 to 15
// and 11 to 26, which lie within the line when `line.end` is at least 26
// bytes on.
const char* parse_nginx_time(const line_span& line, const char* p, log_entry& entry) {
    if (line.end - p < 26) return nullptr;
    // Bytes 0 to 15: "DD/Mon/YYYY:HH:M"; bytes 11 to 26: ":HH:MM:SS +hhmm]". A
    // byte XORed with its pattern byte is at most 9 for a digit ('0' in the
    // pattern) and 0 for the marks; the month and the sign are tested apart.
    constexpr unsigned char D = '0';
    constexpr unsigned char ANY = 0;
    constexpr byte_block FIRST_PATTERN = {D, D, '/', ANY, ANY, ANY, '/', D,
                                          D, D, D,   ':', D,   D,   ':', D};
    constexpr byte_block FIRST_LIMIT = {9, 9, 0, 255, 255, 255, 0, 9, 9, 9, 9, 0, 9, 9, 0, 9};
    constexpr byte_block SECOND_PATTERN = {':', D, D, ':', D, D, ':', D,
                                           D,   ' ', ANY, D, D, D, D, ']'};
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
    const int32_t minutes = two_digits(p + 22) * 60 + two_digits(p + 24);
    entry.utc_offset_minutes = sign == '-' ? -minutes : minutes;
    return p + 27;
}

// The bracketed time, cursor on the '['; returns the position after it.
const char* parse_time(const line_span& line, const char* p, log_entry& entry) {
    if (const char* after = parse_nginx_time(line, p + 1, entry)) return after;
    p = parse_any_time(p + 1, entry.time);
    entry.utc_offset_minutes = read_utc_offset(p);
    return pass_if(find_stop<']'>(line, p), ']');
}

// Whether the request text at p begins with a method: one to LONGEST_METHOD
// letters that end the token (a blank or the end of the line follows).
std::size_t method_length(const line_span& line, const char* p) {
    std::size_t length = 0;
    if (line.end - p >= static_cast<std::ptrdiff_t>(BLOCK_BYTES - 1)) {
        // Upper and lower case letters alike fall into 'a' to 'z' with bit 5 set.
        const byte_block folded = load_block(p) | static_cast<unsigned char>(0x20);
        const byte_block letter_values = folded - static_cast<unsigned char>('a');
        length = static_cast<std::size_t>(std::countr_one(bits_of(letter_values <= 25)));
        if (length > LONGEST_METHOD) return 0;
    } else {
        while (length <= LONGEST_METHOD && is_letter(p[length])) ++length;
    }
    bool token_ends = p[length] == ' ' || p[length] == '\0';
    return length >= 1 && length <= LONGEST_METHOD && token_ends ? length : 0;
}

// The quoted request, cursor after its opening quote; returns the position
// after its closing quote.
const char* parse_request(const line_span& line, const char* p, log_entry& entry) {
    std::size_t length = method_length(line, p);
    if (length == 0) {
        std::memcpy(entry.method, ATYPICAL_METHOD, sizeof ATYPICAL_METHOD);
        return pass_if(copy_field<2, '"'>(line, entry.url_path, sizeof entry.url_path, p), '"');
    }
    if (line.end - p >= static_cast<std::ptrdiff_t>(sizeof entry.method - 1)) {
        std::memcpy(entry.method, p, sizeof entry.method);
    } else {
        for (std::size_t k = 0; k < length; ++k) entry.method[k] = p[k];
    }
    entry.method[length] = '\0';
    p = skip_gap(p + length);
    // The target ends at a blank, a quote or the end; the protocol after it is dropped.
    p = copy_field<2, ' ', '"'>(line, entry.url_path, sizeof entry.url_path, p);
    return pass_if(find_near_stop<1, '"'>(line, p), '"');
}

// The rest of the line from the cursor on, which should stand on the time's
// opening bracket.
line_fault parse_from_time(const line_span& text, const char* p, const char* source_path,
                           log_entry& entry) {
    if (*p != '[') return line_fault::timestamp;
    p = skip_gap(parse_time(text, p, entry));

    if (*p != '"') return line_fault::method;
    p = skip_gap(parse_request(text, p + 1, entry));
    if (const char* referrer = read_usual_numbers(text, p, entry)) {
        p = referrer;
    } else {
        p = skip_spaces(read_short_number(text, p, entry.status_code));
        p = skip_spaces(read_short_number(text, p, entry.bytes_sent));
    }

    if (*p != '"') return line_fault::referrer;
    p = skip_gap(pass_if(find_near_stop<2, '"'>(text, p + 1), '"'));

    if (*p != '"') return line_fault::user_agent;
    copy_field<2, '"'>(text, entry.user_agent, sizeof entry.user_agent, p + 1);

    get_current_timestamp(entry.parsing_timestamp, sizeof entry.parsing_timestamp);
    copy_bounded(entry.source_file, sizeof entry.source_file, source_path);
    return line_fault::none;
}

}  // namespace

int is_space(char c) { return c == ' ' || c == '\t' ? 1 : 0; }

const char* skip_spaces(const char* p) {
    while (is_space(*p)) ++p;
    return p;
}

void copy_until_space(char* dest, const char* src, std::size_t size) {
    const char* limit = src + strnlen(src, size - 1);
    const char* stop = src;
    while (stop < limit && *stop != ' ') ++stop;
    copy_span(dest, src, stop);
}

int month_name_to_number(const char* name) {
    for (std::size_t i = 0; i < std::size(MONTH_NAMES); ++i) {
        const char* month = MONTH_NAMES[i];
        // Each byte is read only when those before it matched a month name.
        if (name[0] == month[0] && name[1] == month[1] && name[2] == month[2]) {
            return static_cast<int>(i) + 1;
        }
    }
    return 1;
}

namespace {

// The whole walk; the loader's call gets a copy of its own, one call less per line.
[[gnu::always_inline]] inline line_fault parse_line(const char* line, std::size_t length,
                                                    const char* source_path, log_entry& entry) {
    const line_span text{line, line + length};
    const char* p = skip_gap(line);
    const char* address_end = copy_field<1, ' '>(text, entry.ip_address, sizeof entry.ip_address, p);
    const char* user = nullptr;
    if (text.end - address_end >= 4 && std::memcmp(address_end, " - - ", 5) == 0) {
        // The usual placeholder and remote user, "-" each, passed at once.
        user = address_end + 3;
        p = skip_gap(address_end + 5);
    } else {
        p = skip_spaces(address_end);
        p = skip_spaces(pass_token(p));  // placeholder token
        user = p;
        p = skip_spaces(pass_token(p));
    }
    const char* time = find_time_after_spaced_user(text, user, p);
    line_fault fault = parse_from_time(text, time, source_path, entry);
    if (fault == line_fault::none) return fault;
    // A remote user that holds a '[' of its own is taken for the time; when
    // that makes the line fail, the time is looked for where the user ends.
    const char* bracket = last_spaced_bracket(text, user);
    if (bracket != nullptr && bracket != time &&
        parse_from_time(text, bracket, source_path, entry) == line_fault::none) {
        return line_fault::none;
    }
    return fault;
}

}  // namespace

line_fault parse_log_line(const char* line, std::size_t length, const char* source_path,
                          log_entry& entry) {
    return parse_line(line, length, source_path, entry);
}

line_fault parse_log_line(const char* line, const char* source_path, log_entry& entry) {
    return parse_log_line(line, std::strlen(line), source_path, entry);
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

int parse_simple_log_line(const char* line, std::size_t length, int32_t index,
                          const char* source_path) {
    line_fault fault = parse_line(line, length, source_path, all_entries[index]);
    if (fault != line_fault::none) {
        clear_progress_line();
        std::puts(line_fault_message(fault));
        cleanup_and_exit();
    }
    return 1;
}
