// The walk over one access-log line in the combined format, field by field
// in the order they stand:
//
//   address ident user [time] "request" status bytes "referrer" "user agent"
//
// Each field has its reader here but the time's, which is in time_field.h.
// Where the texts no view shows (remote user, protocol, referrer, a
// trailing X-Forwarded-For field, the time as logged) stand is found here,
// and extra_text_keeping.h keeps them; the byte-level searches, copies and
// number readings the readers use are in field_scan.h, text_field.h and
// packed_digits.h. A URL path or user agent too long for its field is kept
// whole by long_texts.h.
#include "ingest/log_parser.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "ingest/byte_block.h"
#include "ingest/clock.h"
#include "ingest/extra_text_keeping.h"
#include "ingest/field_scan.h"
#include "ingest/long_texts.h"
#include "ingest/packed_digits.h"
#include "ingest/text_field.h"
#include "ingest/time_field.h"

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

constexpr std::string_view ATYPICAL_METHOD = "ATYPICAL";
// A method of ten letters would not fit its field with the terminator.
constexpr std::size_t LONGEST_METHOD = sizeof(log_entry::method) - 1;
static_assert(ATYPICAL_METHOD.size() <= LONGEST_METHOD);

constexpr std::string_view NO_FORWARDED_FOR = "-";

// ---- Steps of the cursor ----

// The same as skip_spaces, quicker where no white space or a single blank
// stands, as between most fields.
const char* skip_gap(const char* p) {
    const auto c = static_cast<unsigned char>(p[0]);
    if (c > ' ') return p;
    if (c == ' ' && static_cast<unsigned char>(p[1]) > ' ') return p + 1;
    return skip_spaces(p);
}

// Past a token: to the next blank or the end. Tokens are mostly one byte.
const char* pass_token(const char* p) {
    while (*p != ' ' && *p != '\0') ++p;
    return p;
}

// ---- The client address ----

// The address, after any white space that opens the line, up to the first
// blank; returns the position after it. Like every step before the time, it
// is inlined into both copies of the walk.
[[gnu::always_inline]] inline const char* parse_address(const line_span& line, log_entry& entry) {
    return copy_field<1, ' '>(line, entry.ip_address, skip_gap(line.begin));
}

// ---- The ident placeholder, the remote user and where the time opens ----

// Past the ident placeholder and the remote user token by token, p after
// the address; returns where the time should then stand.
const char* pass_ident_and_user(const char* p) {
    return skip_spaces(pass_token(skip_spaces(pass_token(skip_spaces(p)))));
}

// The remote user, from where it starts after the ident placeholder (p
// after the address) to the blank before the time's '[', trailing blanks
// dropped; empty when the time opens before it starts.
void find_remote_user(const char* p, const char* time, extra_spans& spans) {
    const char* begin = skip_spaces(pass_token(skip_spaces(p)));
    const char* end = time;
    while (end > begin && is_space(end[-1])) --end;
    spans.user_begin = begin < end ? begin : end;
    spans.user_end = end;
}

// Where the time opens, p after the address. The remote user is written
// unescaped and may hold blanks and brackets, but no double quote (nginx
// writes one as \x22), so the time's '[' is the last one after a blank that
// stands before the line's first double quote. With no such '[', or no
// double quote at all, the time stands after the ident placeholder and the
// remote user.
const char* find_time(const line_span& line, const char* p) {
    const char* first_quote = find_stop<'"'>(line, line.begin);
    const char* bracket = nullptr;
    if (*first_quote == '"') {
        for (const char* q = p; q + 1 < first_quote; ++q) {
            if (q[0] == ' ' && q[1] == '[') bracket = q + 1;
        }
    }
    return bracket != nullptr ? bracket : pass_ident_and_user(p);
}

// ---- Texts longer than their fields ----

// Keeps the whole of [begin, end) beside the store; returns its number.
// Kept out of line: nearly every text fits its field.
[[gnu::noinline]] uint32_t keep_whole_text(const char* begin, const char* end) {
    return keep_long_text({begin, static_cast<std::size_t>(end - begin)});
}

// The URL path of the record that starts at `begin` and ends at `end`,
// copied into its field already: kept whole when it did not fit.
void keep_url_path_if_long(const char* begin, const char* end, log_entry& entry) {
    if (static_cast<std::size_t>(end - begin) < sizeof entry.url_path) return;
    entry.long_url_path = keep_whole_text(begin, end);
    entry.marks |= ENTRY_LONG_URL_PATH;
}

// ---- The request: method, target and protocol ----

bool is_letter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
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
// after its closing quote. The protocol is what follows the target and its
// blanks, up to that quote.
const char* parse_request(const line_span& line, const char* p, log_entry& entry,
                          extra_spans& spans) {
    std::size_t length = method_length(line, p);
    if (length == 0) {
        copy_to_field(entry.method, ATYPICAL_METHOD);
        const char* end = copy_field<2, '"'>(line, entry.url_path, p);
        keep_url_path_if_long(p, end, entry);
        spans.protocol_begin = end;
        spans.protocol_end = end;
        return pass_if(end, '"');
    }
    if (line.end - p >= static_cast<std::ptrdiff_t>(sizeof entry.method - 1)) {
        // The whole field in one move; what follows the method stays past its end.
        std::memcpy(entry.method, p, sizeof entry.method);
    } else {
        for (std::size_t k = 0; k < length; ++k) entry.method[k] = p[k];
    }
    entry.method[length] = '\0';
    const char* target = skip_gap(p + length);
    // The target ends at a blank, a quote or the end.
    p = copy_field<2, ' ', '"'>(line, entry.url_path, target);
    keep_url_path_if_long(target, p, entry);
    const char* end = find_near_stop<1, '"'>(line, p);
    spans.protocol_begin = skip_gap(p);
    spans.protocol_end = end;
    return pass_if(end, '"');
}

// ---- The status and the body bytes ----

// Status and body bytes as nearly every line writes them, three digits, a
// blank, one to eight digits, a blank and the referrer's quote, all within
// one block from p: read as the general walk would, and the position of that
// quote returned; null when the text is shaped otherwise.
const char* read_usual_numbers(const line_span& line, const char* p, log_entry& entry) {
    if constexpr (std::endian::native != std::endian::little) return nullptr;
    if (line.end - p < static_cast<std::ptrdiff_t>(BLOCK_BYTES - 1)) return nullptr;
    const uint32_t digits = digits_in(load_block(p));
    // Bits 0 to 4: three digits, the blank, and the first digit of the bytes.
    constexpr uint32_t STATUS_AND_FIRST_DIGIT = 0b10111;
    if ((digits & 0b11111) != STATUS_AND_FIRST_DIGIT || p[3] != ' ') return nullptr;
    // At most eight digits, so the bytes after them still lie in the block.
    const auto length = static_cast<unsigned>(std::countr_one(digits >> 4));
    const char* after = p + 4 + length;
    if (length > 8 || after[0] != ' ' || after[1] != '"') return nullptr;
    entry.status_code = (p[0] - '0') * 100 + (p[1] - '0') * 10 + (p[2] - '0');
    const uint32_t bytes = digits_value(load_word(p + 4), length);
    entry.bytes_sent = static_cast<int32_t>(bytes);
    entry.body_bytes.set(bytes);
    return after + 1;
}

// The body bytes of any length, true to 64 bits, and held at the largest
// 32-bit value in bytes_sent. Kept out of line, as the usual numbers are
// read by read_usual_numbers.
[[gnu::noinline]] const char* read_body_bytes(const char* p, log_entry& entry) {
    int64_t bytes = 0;
    bool held = false;
    p = read_long_number(p, bytes, held);
    entry.body_bytes.set(bytes);
    entry.bytes_sent =
        static_cast<int32_t>(std::min<int64_t>(bytes, std::numeric_limits<int32_t>::max()));
    if (held) entry.marks |= ENTRY_BODY_BYTES_CLAMPED;
    return p;
}

// The two numbers after the request; returns the position of the next field.
const char* parse_status_and_bytes(const line_span& line, const char* p, log_entry& entry) {
    if (const char* referrer = read_usual_numbers(line, p, entry)) return referrer;
    p = skip_spaces(read_short_number(line, p, entry.status_code));
    return skip_spaces(read_body_bytes(p, entry));
}

// ---- The referrer ----

// Past the quoted referrer, cursor on its opening quote; returns the
// position of the next field.
const char* pass_referrer(const line_span& line, const char* p, extra_spans& spans) {
    const char* end = find_near_stop<2, '"'>(line, p + 1);
    spans.referrer_begin = p + 1;
    spans.referrer_end = end;
    return skip_gap(pass_if(end, '"'));
}

// ---- The user agent ----

// The quoted user agent, cursor on its opening quote; returns where it
// ends, at its closing quote or the end of the line.
const char* parse_user_agent(const line_span& line, const char* p, log_entry& entry) {
    const char* end = copy_field<2, '"'>(line, entry.user_agent, p + 1);
    if (static_cast<std::size_t>(end - (p + 1)) >= sizeof entry.user_agent) {
        entry.long_user_agent = keep_whole_text(p + 1, end);
        entry.marks |= ENTRY_LONG_USER_AGENT;
    }
    return end;
}

// The X-Forwarded-For field that nginx's packaged format writes after the
// user agent, `agent_end` where the agent ended: the text of a quoted field
// after its closing quote and blanks, to the next quote or the end; "-"
// when there is none. Whatever follows it is ignored.
std::string_view forwarded_for(const line_span& line, const char* agent_end) {
    if (*agent_end != '"') return NO_FORWARDED_FOR;
    const char* open = skip_gap(agent_end + 1);
    if (*open != '"') return NO_FORWARDED_FOR;
    const char* end = find_stop<'"'>(line, open + 1);
    return {open + 1, static_cast<std::size_t>(end - (open + 1))};
}

// ---- The whole line ----

// The fields from the request on, cursor where its opening quote should
// stand, and what the record keeps beside the line.
line_fault parse_from_request(const line_span& line, const char* p, const char* source_path,
                              log_entry& entry, extra_spans& spans) {
    if (*p != '"') return line_fault::method;
    p = skip_gap(parse_request(line, p + 1, entry, spans));
    p = parse_status_and_bytes(line, p, entry);

    if (*p != '"') return line_fault::referrer;
    p = pass_referrer(line, p, spans);

    if (*p != '"') return line_fault::user_agent;
    const char* agent_end = parse_user_agent(line, p, entry);
    keep_extra_texts(line, spans, forwarded_for(line, agent_end), entry);

    get_current_timestamp(entry.parsing_timestamp);
    copy_to_field(entry.source_file, source_path);
    return line_fault::none;
}

// The whole walk, inlined into its one caller.
[[gnu::always_inline]] inline line_fault parse_line(const char* text, std::size_t length,
                                                    const char* source_path, log_entry& entry) {
    const line_span line{text, text + length};
    const char* p = parse_address(line, entry);
    entry.marks = 0;
    extra_spans spans;
    // Nearly every line: the placeholder and the remote user "-" each, the
    // time as nginx writes it and the request's quote after it. No other
    // blank and '[' can stand before that quote, so this is the time.
    if (line.end - p >= 5 && std::memcmp(p, " - - [", 6) == 0) {
        if (const char* after = parse_nginx_time(line, p + 6, entry)) {
            const char* request = skip_gap(after);
            if (*request == '"') {
                spans.user_begin = p + 3;
                spans.user_end = p + 4;
                spans.time_begin = p + 6;
                spans.time_end = after - 1;
                // Written again as "+hhmm" from the minutes, the offset must
                // have fewer than 60 minutes and be no "-0000".
                const char* zone = p + 6 + 21;
                spans.time_written_again =
                    zone[3] <= '5' && !(zone[0] == '-' && entry.utc_offset_minutes == 0);
                return parse_from_request(line, request, source_path, entry, spans);
            }
            entry.marks = 0;
        }
    }
    const char* time = find_time(line, p);
    if (*time != '[') return line_fault::timestamp;
    find_remote_user(p, time, spans);
    // The time as logged runs to the first ']' after its '['.
    spans.time_begin = time + 1;
    spans.time_end = find_stop<']'>(line, time + 1);
    spans.time_written_again = false;
    return parse_from_request(line, skip_gap(parse_time(line, time, entry)), source_path, entry,
                              spans);
}

}  // namespace

line_fault parse_log_line(const char* line, std::size_t length, const char* source_path,
                          log_entry& entry) {
    // A leading run of zero bytes, blanks and tabs is passed over, as a log
    // cut by copytruncate holds before the lines written on; a zero byte
    // after any other byte ends the text.
    if (static_cast<unsigned char>(line[0]) <= ' ') {
        const char* const end = line + length;
        while (line < end && (*line == '\0' || is_space(*line))) ++line;
        length = static_cast<std::size_t>(end - line);
    }
    return parse_line(line, length, source_path, entry);
}

line_fault parse_log_line(const char* line, const char* source_path, log_entry& entry) {
    return parse_log_line(line, std::strlen(line), source_path, entry);
}

const char* line_fault_message(line_fault fault) {
    switch (fault) {
        case line_fault::timestamp:
            return MSG_FORMAT_TIMESTAMP;
        case line_fault::method:
            return MSG_FORMAT_METHOD;
        case line_fault::referrer:
            return MSG_FORMAT_REFERRER;
        case line_fault::user_agent:
            return MSG_FORMAT_USER_AGENT;
        case line_fault::none:
            break;
    }
    return "";
}
