/*
 * Pins down how one access log line becomes a record: where each field ends, what is cut, what is
 * held at a limit, and which missing landmark makes the line a fault. Most tests are tables whose
 * rows are parsed into a record and compared with the expected values. The parser writes into a
 * record that the caller owns, so some tests begin with a record full of junk or use one record
 * again, to show that nothing old remains. The form that takes a length and the form that does not
 * must agree.
 */
#include "ingest/log_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ingest/field_scan.h"
#include "ingest/month_names.h"
#include "ingest/record_texts.h"
#include "test_support.h"

namespace {

// What a line should give, in plain values. The body size has 64 bits, and the offset is in
// minutes east of UTC, so +0200 is 120.
struct parsed {
    std::string ip, method, url;
    int32_t status;
    int64_t bytes;
    log_time time;
    int32_t offset;
    std::string user_agent;
};

struct parser_case {
    const char* why;
    std::string line;
    parsed expected;
};

// All that follows the closing quote of the request: status 200, a body of 5 bytes, no referrer
// and the agent ua. It begins with the blank, so it has to be put directly behind the quote.
const std::string TAIL = " 200 5 \"-\" \"ua\"\n";
// The members stand in the order day, month, year, hour, minute, second.
const log_time OCT10 = {10, 10, 2023, 13, 55, 36};

std::string with_request(const std::string& request) {
    return "192.0.2.10 - - [10/Oct/2023:13:55:36 +0200] \"" + request + "\"" + TAIL;
}

// The fixed values mirror the address, the time and the offset that with_request writes and the
// contents of TAIL. Whoever changes one of these must change the others too.
parsed request_fields(const std::string& method, const std::string& url) {
    return {"192.0.2.10", method, url, 200, 5, OCT10, 120, "ua"};
}

// Uses only checks that carry on after a difference, so a failing row shows all of its wrong
// fields at once.
void expect_fields(const log_entry& entry, const parsed& want) {
    EXPECT_EQ(entry.ip_address, want.ip);
    EXPECT_EQ(entry.method, want.method);
    EXPECT_EQ(entry.url_path, want.url);
    EXPECT_EQ(entry.status_code, want.status);
    EXPECT_EQ(body_bytes_of(entry), want.bytes);
    // This member has 32 bits and is held at its largest value, while body_bytes_of gives the
    // whole size. A body of 5368709120 bytes is expected as 2147483647 here and in full in the
    // check before.
    EXPECT_EQ(entry.bytes_sent, std::min<int64_t>(want.bytes, INT32_MAX));
    EXPECT_EQ(entry.time.day, want.time.day);
    EXPECT_EQ(entry.time.month, want.time.month);
    EXPECT_EQ(entry.time.year, want.time.year);
    EXPECT_EQ(entry.time.hour, want.time.hour);
    EXPECT_EQ(entry.time.minute, want.time.minute);
    EXPECT_EQ(entry.time.second, want.time.second);
    EXPECT_EQ(entry.utc_offset_minutes, want.offset);
    EXPECT_EQ(entry.user_agent, want.user_agent);
}

TEST(parse_log_line, accepted_lines) {
    // These lengths sit at the limits of the fields. The target keeps 1023 of its 2000 characters
    // and the address 49 of its 60; url1023 and agent255 just fit, and the rows that add one byte
    // to them expect that byte to be dropped.
    const std::string url2000 = "/" + std::string(1999, 'a');
    const std::string url1023 = "/" + std::string(1022, 'b');
    const std::string agent255(255, 'u');
    const std::string ip60(60, '1');
    const std::string head = "h - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" ";
    // A request has a method only if it starts with at most nine letters and a blank after them.
    // Otherwise the method is ATYPICAL and the whole request becomes the target, as with GET
    // directly before the quote or the ten letters of MKCALENDAR. An offset is hours times 60 plus
    // minutes with the sign in front, so -0130 gives -90. Year and status are held at 2147483647,
    // but a body of 4294967296 bytes is kept exactly.
    const parser_case cases[] = {
        {"the ordinary combined line",
         "192.0.2.10 - - [10/Oct/2023:13:55:36 +0200] \"GET /index.html HTTP/1.1\" 200 2326 \"-\" "
         "\"curl/8.0\"\n",
         {"192.0.2.10", "GET", "/index.html", 200, 2326, OCT10, 120, "curl/8.0"}},
        {"a lower-case method is kept as written", with_request("get /a HTTP/1.1"),
         request_fields("get", "/a")},
        {"a lone minus is no method", with_request("-"), request_fields("ATYPICAL", "-")},
        {"an empty request", with_request(""), request_fields("ATYPICAL", "")},
        {"a bare method ends in the quote, so it is no method", with_request("GET"),
         request_fields("ATYPICAL", "GET")},
        {"bytes before a method make the whole text the target", with_request("\\x16\\x03\\x01 x"),
         request_fields("ATYPICAL", "\\x16\\x03\\x01 x")},
        {"nine letters are a method", with_request("PROPPATCH /x HTTP/1.1"),
         request_fields("PROPPATCH", "/x")},
        {"ten letters do not fit the field: the whole text is kept",
         with_request("MKCALENDAR /cal HTTP/1.1"),
         request_fields("ATYPICAL", "MKCALENDAR /cal HTTP/1.1")},
        {"eleven letters: the whole text is kept", with_request("ABCDEFGHIJK /x HTTP/1.1"),
         request_fields("ATYPICAL", "ABCDEFGHIJK /x HTTP/1.1")},
        {"a blank inside the target ends it", with_request("GET /a b HTTP/1.1"),
         request_fields("GET", "/a")},
        {"a long target is cut to its field", with_request("GET " + url2000 + " HTTP/1.1"),
         request_fields("GET", url2000.substr(0, 1023))},
        {"a long client address is cut and the parse goes on",
         ip60 + " - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\"" + TAIL,
         {ip60.substr(0, 49), "GET", "/a", 200, 5, OCT10, 120, "ua"}},
        {"only a blank ends the address, a tab is part of it",
         "192.0.2.10\tx - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\"" + TAIL,
         {"192.0.2.10\tx", "GET", "/a", 200, 5, OCT10, 120, "ua"}},
        {"white space before the address is passed over",
         " \t192.0.2.10 - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\"" + TAIL,
         request_fields("GET", "/a")},
        {"a month name other than the twelve gives 1",
         "h - - [10/Okt/2023:13:55:36 +0200] \"GET /a HTTP/1.1\"" + TAIL,
         {"h", "GET", "/a", 200, 5, {10, 1, 2023, 13, 55, 36}, 120, "ua"}},
        {"missing time parts are 0",
         "h - - [10/Oct/2023] \"GET /a HTTP/1.1\"" + TAIL,
         {"h", "GET", "/a", 200, 5, {10, 10, 2023, 0, 0, 0}, 0, "ua"}},
        {"out-of-range values are kept",
         "h - - [99/Dec/2023:25:61:99 -0500] \"GET /a HTTP/1.1\"" + TAIL,
         {"h", "GET", "/a", 200, 5, {99, 12, 2023, 25, 61, 99}, -300, "ua"}},
        {"an offset that is not sign and four digits reads as 0",
         "h - - [10/Oct/2023:13:55:36 +02] \"GET /a HTTP/1.1\"" + TAIL,
         {"h", "GET", "/a", 200, 5, OCT10, 0, "ua"}},
        {"numbers beyond 32 bits are held at the largest value, the body bytes are not",
         "h - - [10/Oct/99999999999:13:55:36 +0000] \"GET /a HTTP/1.1\" 99999999999 4294967296 "
         "\"-\" "
         "\"ua\"\n",
         {"h", "GET", "/a", 2147483647, 4294967296, {10, 10, 2147483647, 13, 55, 36}, 0, "ua"}},
        {"a body of 5 GB as nginx writes it",
         "192.0.2.10 - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 5368709120 \"-\" "
         "\"ua\"\n",
         {"192.0.2.10", "GET", "/a", 200, 5368709120, OCT10, 120, "ua"}},
        {"nine digits leave the usual numbers' path",
         "h - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 123456789 \"-\" \"ua\"\n",
         {"h", "GET", "/a", 200, 123456789, OCT10, 120, "ua"}},
        {"the largest 64-bit body",
         "h - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 9223372036854775807 \"-\" "
         "\"ua\"\n",
         {"h", "GET", "/a", 200, INT64_MAX, OCT10, 120, "ua"}},
        {"an unclosed user agent keeps the rest of the line",
         "h - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 5 \"-\" \"open\n",
         {"h", "GET", "/a", 200, 5, OCT10, 120, "open\n"}},
        {"a carriage return and further fields are ignored",
         "h - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 5 \"-\" \"ua\" \"x\"\r\n",
         {"h", "GET", "/a", 200, 5, OCT10, 120, "ua"}},
        {"a line without its final line end",
         "h - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 5 \"-\" \"ua\"",
         {"h", "GET", "/a", 200, 5, OCT10, 120, "ua"}},
        {"a target of 1023 characters fills its field exactly",
         with_request("GET " + url1023 + " HTTP/1.1"), request_fields("GET", url1023)},
        {"a target of 1024 characters loses its last",
         with_request("GET " + url1023 + "c HTTP/1.1"), request_fields("GET", url1023)},
        {"a user agent of 255 characters fills its field exactly",
         head + "200 5 \"-\" \"" + agent255 + "\"\n",
         {"h", "GET", "/a", 200, 5, OCT10, 120, agent255}},
        {"a user agent of 256 characters loses its last",
         head + "200 5 \"-\" \"" + agent255 + "v\"\n",
         {"h", "GET", "/a", 200, 5, OCT10, 120, agent255}},
        {"eight digits of body bytes",
         head + "200 12345678 \"-\" \"ua\"\n",
         {"h", "GET", "/a", 200, 12345678, OCT10, 120, "ua"}},
        {"nine digits of body bytes",
         head + "200 123456789 \"-\" \"ua\"\n",
         {"h", "GET", "/a", 200, 123456789, OCT10, 120, "ua"}},
        {"a two-digit status and two blanks before the body bytes",
         head + "99  7 \"-\" \"ua\"\n",
         {"h", "GET", "/a", 99, 7, OCT10, 120, "ua"}},
        {"a tab before the offset",
         "h - - [10/Oct/2023:13:55:36\t-0130] \"GET /a HTTP/1.1\" 200 5 \"-\" \"ua\"\n",
         {"h", "GET", "/a", 200, 5, OCT10, -90, "ua"}},
    };
    for (const parser_case& row : cases) {
        SCOPED_TRACE(row.why);
        log_entry entry = blank_entry();
        ASSERT_EQ(parse_log_line(row.line.c_str(), "/var/log/x.log", entry), line_fault::none);
        expect_fields(entry, row.expected);
        EXPECT_STREQ(entry.source_file, "/var/log/x.log");
        // A second blank record, so that a field left unwritten by this form cannot be hidden by
        // what the first call stored.
        log_entry with_length = blank_entry();
        ASSERT_EQ(parse_log_line(row.line.c_str(), row.line.size(), "/var/log/x.log", with_length),
                  line_fault::none);
        expect_fields(with_length, row.expected);
    }
}

// The user name comes from the client and may hold brackets and even a whole time, so the first
// bracket in the line proves nothing. The server writes the real time directly before the quoted
// request, which makes the last blank and bracket before the first quote the right one.
TEST(parse_log_line, the_time_is_the_last_blank_and_bracket_before_the_first_quote) {
    struct user_case {
        const char* why;
        std::string before_time;  // from the address to the time's '['
    };
    // The row with a quote in the user name takes another way. Its first quote comes before any
    // blank and bracket, so the time is found as the fourth field instead, and the record must
    // come out the same.
    const user_case cases[] = {
        {"the usual placeholders", "127.0.0.1 - - "},
        {"a named user", "127.0.0.1 - alice "},
        {"a time forged by the user, as curl -u sends it", "127.0.0.1 - x [01/Jan/1999:pw "},
        {"a forged time in nginx's own shape", "127.0.0.1 - x [01/Jan/1999:00:00:00 +0000] "},
        {"a forged time right after the placeholder",
         "127.0.0.1 - - [01/Jan/1999:00:00:00 +0000] "},
        {"a forged time that is no real instant leaves no mark on the real one",
         "127.0.0.1 - - [31/Apr/2024:10:00:00 +0000] "},
        {"a user with blanks and brackets", "127.0.0.1 - a b [c] "},
        {"a user in brackets", "127.0.0.1 - [x] "},
        {"a user with an unclosed bracket", "127.0.0.1 - x [y "},
        {"a user that starts with a bracket", "127.0.0.1 - a [bcd] e "},
        {"a quote after the bracket's blank does not count", "127.0.0.1 - a\"b "},
        {"several blanks before the time", "127.0.0.1 -  x  "},
    };
    for (const user_case& row : cases) {
        SCOPED_TRACE(row.why);
        // The rows differ only in front of the time, so one set of expected fields serves them
        // all.
        const std::string line =
            row.before_time +
            "[22/Dec/2026:08:50:08 +0000] \"GET /shell.php HTTP/1.1\" 404 153 \"-\" "
            "\"curl/7.88.1\"\n";
        log_entry entry = blank_entry();
        ASSERT_EQ(parse_log_line(line.c_str(), "f", entry), line_fault::none);
        expect_fields(entry, {"127.0.0.1",
                              "GET",
                              "/shell.php",
                              404,
                              153,
                              {22, 12, 2026, 8, 50, 8},
                              0,
                              "curl/7.88.1"});
        // One row forges 31 April, which does not exist. The mark has to follow the time that was
        // taken and not one that was passed over.
        EXPECT_FALSE(has_invalid_time(entry));
    }
}

TEST(parse_log_line, without_a_blank_and_bracket_the_time_is_the_fourth_field) {
    struct fault_case {
        const char* why;
        const char* line;
        line_fault expected;
    };
    // Here the fields are counted by blanks. With the bracket glued to the user the fourth field
    // is "+0200]", with the quote in the address it is "z", and in the line without quotes it is
    // "811#811:". None of these opens with a bracket, so the time is missing. In the first row the
    // tab before the bracket is passed over, and the fourth field is the time after all.
    const fault_case cases[] = {
        {"a blank and a tab before the bracket, the time in its place",
         "h - - \t[10/Oct/2023:13:55:36 +0200] \"GET / HTTP/1.1\" 200 5 \"-\" \"ua\"\n",
         line_fault::none},
        {"the bracket glued to the user", "h - x[10/Oct/2023:13:55:36 +0200] \"GET / HTTP/1.1\"\n",
         line_fault::timestamp},
        {"the only blank and bracket after the first quote",
         "h - a\"b [10/Oct/2023:13:55:36 +0200] \"GET / HTTP/1.1\" 200 5 \"-\" \"ua\"\n",
         line_fault::none},
        {"a quote in the address hides the bracket after it",
         "h\"x - y z [10/Oct/2023:13:55:36 +0200] \"GET / HTTP/1.1\" 200 5 \"-\" \"ua\"\n",
         line_fault::timestamp},
        {"no quote at all: the fourth field is the time, not the last bracket",
         "h 06:25:14 [notice] 811#811: signal process started\n", line_fault::timestamp},
    };
    for (const fault_case& row : cases) {
        SCOPED_TRACE(row.why);
        log_entry entry = blank_entry();
        EXPECT_EQ(parse_log_line(row.line, "f", entry), row.expected);
    }
}

// Bytes that differ from their neighbours, so that a copy shifted by any
// amount shows.
std::string counting_text(std::size_t length) {
    std::string text;
    // The pattern repeats only after 26 bytes, so a shift by 1 to 25 puts a different letter at
    // every place.
    for (std::size_t k = 0; k < length; ++k) text += static_cast<char>('a' + k % 26);
    return text;
}

TEST(parse_log_line, fields_of_every_short_length_are_copied_exactly) {
    for (std::size_t n = 0; n <= 70; ++n) {
        SCOPED_TRACE("length " + std::to_string(n));
        const std::string text = counting_text(n);
        // An address cannot be empty, since the line would then start with the blank that ends it;
        // length 0 uses "h" instead. From 50 bytes on the text is cut here, because the record
        // keeps only 49.
        const std::string address = n == 0 ? "h" : text.substr(0, 49);
        // One text serves as target, referrer and agent, and further down as the source path, so
        // each round tries the same length in several fields that start at different offsets in
        // the line.
        const std::string line = address + " - - [10/Oct/2023:13:55:36 +0200] \"GET /" + text +
                                 " HTTP/1.1\" 200 5 \"" + text + "\" \"" + text + "\"\n";
        log_entry entry = blank_entry();
        ASSERT_EQ(parse_log_line(line.c_str(), text.c_str(), entry), line_fault::none);
        EXPECT_EQ(entry.ip_address, address);
        EXPECT_EQ(entry.url_path, "/" + text);
        EXPECT_EQ(entry.user_agent, text);
        EXPECT_EQ(entry.source_file, text);
    }
}

// Each prefix of a line in a buffer of exactly its size: the parse reads
// nothing past the terminator (the sanitizer build sees any such read), and
// the length-taking form agrees with the other.
TEST(parse_log_line, a_line_cut_anywhere_is_read_only_up_to_its_end) {
    const std::string line =
        "2001:db8::1 - - [10/Oct/2023:13:55:36 +0200] \"GET /search?q=a+b HTTP/2.0\" 404 1234 "
        "\"https://example.com/\" \"Mozilla/5.0 (X11; Linux x86_64; rv:120.0) Firefox/120.0\"\n";
    // The upper bound is included, so the last round parses the complete line, and the first one
    // parses an empty text.
    for (std::size_t cut = 0; cut <= line.size(); ++cut) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        // The vector holds just the cut text and its terminator, so the first byte past the end is
        // outside the block that was asked for.
        std::vector<char> exact(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(cut));
        exact.push_back('\0');
        log_entry plain = blank_entry();
        log_entry with_length = blank_entry();
        line_fault fault = parse_log_line(exact.data(), "f", plain);
        // The length leaves out the terminator that was added above.
        EXPECT_EQ(parse_log_line(exact.data(), cut, "f", with_length), fault);
        // This field holds the time of parsing, and the clock may move on by a second between the
        // two calls. Copying it over keeps the comparison from depending on that.
        std::memcpy(with_length.parsing_timestamp, plain.parsing_timestamp,
                    sizeof plain.parsing_timestamp);
        // Compares the records byte by byte, also after a fault. Both forms must have stopped at
        // the same landmark and have written the same fields up to there.
        EXPECT_EQ(std::memcmp(&plain, &with_length, sizeof plain), 0);
    }
}

TEST(parse_log_line, a_zero_byte_before_the_length_ends_the_text) {
    // The length is given to the string because the literal would otherwise end at its zero byte.
    // That byte is at index 65, directly after the u of the agent, so the agent is left without
    // its closing quote and is expected as "u".
    const std::string line(
        "h - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 5 \"-\" \"u\0v\"\n", 69);
    ASSERT_EQ(line[65], '\0');
    log_entry entry = blank_entry();
    ASSERT_EQ(parse_log_line(line.c_str(), line.size(), "f", entry), line_fault::none);
    EXPECT_STREQ(entry.user_agent, "u");
    const std::string cut_early(
        "h - - [10/Oct/2023:13:55:36 +0200]\0\"GET /a HTTP/1.1\" 200 5 \"-\" \"ua\"\n", 68);
    // The zero byte follows the time's closing bracket, so the time is found, but the quote that
    // opens the request already lies behind the end of the text.
    EXPECT_EQ(parse_log_line(cut_early.c_str(), cut_early.size(), "f", entry), line_fault::method);
}

TEST(parse_log_line, long_user_agent_and_source_are_cut_to_their_fields) {
    // Both texts are longer than the 255 bytes their fields keep: the agent has 400 and the source
    // path 300. The cut is silent, and the line is still accepted.
    const std::string agent(400, 'u');
    const std::string source(300, 's');
    std::string line =
        "h - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 5 \"-\" \"" + agent + "\"\n";
    log_entry entry = blank_entry();
    ASSERT_EQ(parse_log_line(line.c_str(), source.c_str(), entry), line_fault::none);
    EXPECT_EQ(entry.user_agent, agent.substr(0, 255));
    EXPECT_EQ(entry.source_file, source.substr(0, 255));
}

TEST(parse_log_line, parsing_timestamp_is_local_time_or_unknown) {
    log_entry entry;
    // Starts from junk instead of a blank record, so that bytes the parser does not write stay
    // visible as x.
    std::memset(&entry, 'x', sizeof entry);
    ASSERT_EQ(parse_log_line(with_request("GET / HTTP/1.1").c_str(), "f", entry), line_fault::none);
    std::string stamp = entry.parsing_timestamp;
    // Nineteen characters are the length of a date and a time in the form YYYY-MM-DD HH:MM:SS. The
    // checks after this one look at the separators at 4, 10 and 13, since the digits depend on the
    // clock.
    ASSERT_EQ(stamp.size(), 19u) << stamp;
    EXPECT_EQ(stamp[4], '-');
    EXPECT_EQ(stamp[10], ' ');
    EXPECT_EQ(stamp[13], ':');
    // Everything from the terminator to the end of the array has to be zero. A single x left there
    // would show that only the text itself was written.
    const std::string tail(entry.parsing_timestamp + 19, sizeof entry.parsing_timestamp - 19);
    EXPECT_EQ(tail, std::string(tail.size(), '\0')) << "the whole field is written";
}

TEST(parse_log_line, missing_landmarks) {
    struct fault_case {
        const char* why;
        const char* line;
        line_fault expected;
    };
    // Each row lacks one landmark, and the fault names the first one that was not found. A time
    // without its closing bracket uses up the rest of the line, so what is reported is the request
    // and not the time. A minus in place of the body bytes is no digit; the number ends before it,
    // and the quote of the referrer is not where it is expected. In the line with tabs the blanks
    // give "/" as the third field and no bracket at the fourth.
    const fault_case cases[] = {
        {"a blank line", "\n", line_fault::timestamp},
        {"white space only", " \t \n", line_fault::timestamp},
        {"tabs do not end a token",
         "h\t-\t-\t[10/Oct/2023:13:55:36 +0200]\t\"GET / HTTP/1.1\"\t200\t5\t\"-\"\t\"ua\"\n",
         line_fault::timestamp},
        {"a time without its closing bracket runs to the end",
         "h - - [10/Oct/2023:13:55:36 +0200 \"GET / HTTP/1.1\" 200 5 \"-\" \"ua\"\n",
         line_fault::method},
        {"no quote before the request",
         "h - - [10/Oct/2023:13:55:36 +0200] GET / 200 5 \"-\" \"ua\"\n", line_fault::method},
        {"a minus instead of the body bytes stops the cursor",
         "h - - [10/Oct/2023:13:55:36 +0200] \"GET / HTTP/1.1\" 200 - \"-\" \"ua\"\n",
         line_fault::referrer},
        {"the common format has no referrer",
         "h - - [10/Oct/2023:13:55:36 +0200] \"GET / HTTP/1.1\" 200 5\n", line_fault::referrer},
        {"a referrer but no user agent",
         "h - - [10/Oct/2023:13:55:36 +0200] \"GET / HTTP/1.1\" 200 5 \"-\"\n",
         line_fault::user_agent},
        {"a remote user with a blank but no bracket after it",
         "h - a b \"GET / HTTP/1.1\" 200 5 \"-\" \"ua\"\n", line_fault::timestamp},
    };
    for (const fault_case& row : cases) {
        SCOPED_TRACE(row.why);
        log_entry entry = blank_entry();
        EXPECT_EQ(parse_log_line(row.line, "f", entry), row.expected);
    }
}

TEST(parse_log_line, times_that_name_no_real_instant_are_marked) {
    struct time_case {
        const char* why;
        const char* time;  // the text between the brackets
        bool invalid;
    };
    // A real instant has a year from 1 to 9999, a day that its month has in that year, and an
    // offset of at most 14 hours with fewer than 60 minutes. 2000 is a leap year because 400
    // divides it, and 1900 is not. Parts that are missing count as invalid too: "10/Oct/2023"
    // alone reads as 00:00:00, and only the mark tells it from midnight. An offset of another
    // shape is treated as absent and does not mark the record.
    const time_case cases[] = {
        {"an ordinary time", "10/Oct/2023:13:55:36 +0200", false},
        {"an ordinary time read field by field", "10/Oct/2023:13:55:36\t+0200", false},
        {"no offset at all", "10/Oct/2023:13:55:36", false},
        {"an offset that is not sign and four digits counts as none", "10/Oct/2023:13:55:36 +02",
         false},
        {"the last day of a month", "31/Dec/2023:23:59:59 +0000", false},
        {"29 February of a leap year", "29/Feb/2024:00:00:00 +0000", false},
        {"29 February of a year divisible by 400", "29/Feb/2000:00:00:00 +0000", false},
        {"the first and the last year", "01/Jan/0001:00:00:00 +0000", false},
        {"the last year", "31/Dec/9999:23:59:59 +0000", false},
        {"the widest offsets", "10/Oct/2023:13:55:36 -1400", false},
        {"the widest offset east", "10/Oct/2023:13:55:36 +1400", false},
        {"an unknown month name", "10/Okt/2023:13:55:36 +0200", true},
        {"a lower-case month name", "10/oct/2023:13:55:36 +0200", true},
        {"a short month name", "10/Oc/2023:13:55:36 +0200", true},
        {"29 February of a common year", "29/Feb/2023:13:55:36 +0200", true},
        {"29 February of a century year", "29/Feb/1900:13:55:36 +0200", true},
        {"31 April", "31/Apr/2023:13:55:36 +0200", true},
        {"day 0", "00/Oct/2023:13:55:36 +0200", true},
        {"day 32", "32/Jan/2023:13:55:36 +0200", true},
        {"hour 24", "10/Oct/2023:24:00:00 +0200", true},
        {"minute 60", "10/Oct/2023:13:60:36 +0200", true},
        {"second 60", "10/Oct/2023:13:55:60 +0200", true},
        {"year 0", "10/Oct/0000:13:55:36 +0200", true},
        {"year 10000", "10/Oct/10000:13:55:36 +0200", true},
        {"an offset beyond 14 hours", "10/Oct/2023:13:55:36 +1401", true},
        {"an offset beyond 14 hours west", "10/Oct/2023:13:55:36 -1500", true},
        {"an offset with 60 minutes", "10/Oct/2023:13:55:36 +0160", true},
        {"no day", "/Oct/2023:13:55:36 +0200", true},
        {"no year", "10/Oct/:13:55:36 +0200", true},
        {"no hour, minute and second", "10/Oct/2023", true},
        {"no minute", "10/Oct/2023:13::36 +0200", true},
        {"no second", "10/Oct/2023:13:55: +0200", true},
        {"marks without any digit", "//:::", true},
    };
    for (const time_case& row : cases) {
        SCOPED_TRACE(row.why);
        const std::string line = std::string("h - - [") + row.time + "] \"GET /a HTTP/1.1\"" + TAIL;
        log_entry entry;
        std::memset(&entry, 0xFF, sizeof entry);  // no mark may come from what stood there
        // An impossible time is no fault. The line is accepted and its values are kept, and the
        // mark is the only sign of it.
        ASSERT_EQ(parse_log_line(line.c_str(), "f", entry), line_fault::none);
        EXPECT_EQ(has_invalid_time(entry), row.invalid);
    }
}

TEST(parse_log_line, fault_messages_name_their_landmark) {
    // Only a part of each message is looked for, so its wording may change as long as the example
    // or the field's name stays in it.
    EXPECT_NE(
        std::strstr(line_fault_message(line_fault::timestamp), "[DD/MMM/YYYY:HH:MM:SS +0000]\n"),
        nullptr);
    EXPECT_NE(
        std::strstr(line_fault_message(line_fault::method), "\"GET /.git/config HTTP/1.1\"\n"),
        nullptr);
    EXPECT_NE(std::strstr(line_fault_message(line_fault::referrer), "Referrer-Feldes"), nullptr);
    EXPECT_NE(std::strstr(line_fault_message(line_fault::user_agent), "User-Agent"), nullptr);
}

// The fields that only the export of every field reads, each as the line
// wrote it.
TEST(parse_log_line, every_field_is_kept_as_logged) {
    // The expected texts, each as the line wrote it. A forwarded field that the line does not have
    // is expected as "-", while the protocol of an ATYPICAL request is expected to be empty.
    struct extra_case {
        const char* why;
        std::string line;
        std::string user, protocol, referrer, forwarded_for, local_time;
    };
    const std::string long_referrer = "https://example.com/" + std::string(300, 'r');
    // With the protocol, the numbers and the two "-", 58 bytes of referrer
    // fill the record's room for these texts to its last byte.
    const std::string filling_referrer(58, 'f');
    const std::string ordinary_start =
        "h - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 5 \"";
    // The time is normally written again from the numbers in the record, which works only if that
    // gives the same text. An offset of -0000 is stored as 0 and would come back as +0000; +0199
    // is 60 + 99 = 159 minutes and would come back as +0239. Such times have to be kept as text.
    // The rows with 58 and 59 bytes of referrer stand on either side of the record's room, and
    // both must read back whole.
    const extra_case cases[] = {
        {"the ordinary line, with the time written again from its fields",
         "h - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 5 \"-\" \"ua\"\n", "-",
         "HTTP/1.1", "-", "-", "10/Oct/2023:13:55:36 +0200"},
        {"nginx's packaged format appends X-Forwarded-For",
         "h - - [10/Oct/2023:13:55:36 -0500] \"GET /a HTTP/2.0\" 200 5 \"https://r.example/\" "
         "\"ua\" \"203.0.113.9, 10.0.0.1\"\n",
         "-", "HTTP/2.0", "https://r.example/", "203.0.113.9, 10.0.0.1",
         "10/Oct/2023:13:55:36 -0500"},
        {"an unclosed forwarded field runs to the end",
         "h - - [10/Oct/2023:13:55:36 +0000] \"GET /a HTTP/1.1\" 200 5 \"-\" \"ua\"  \"1.2.3.4",
         "-", "HTTP/1.1", "-", "1.2.3.4", "10/Oct/2023:13:55:36 +0000"},
        {"text after the agent that is not quoted is no forwarded field",
         "h - - [10/Oct/2023:13:55:36 +0000] \"GET /a HTTP/1.1\" 200 5 \"-\" \"ua\" x\n", "-",
         "HTTP/1.1", "-", "-", "10/Oct/2023:13:55:36 +0000"},
        {"a user with blanks and brackets, trailing blanks dropped",
         "h - a [b] c  [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 5 \"-\" \"ua\"\n",
         "a [b] c", "HTTP/1.1", "-", "-", "10/Oct/2023:13:55:36 +0200"},
        {"the protocol is the rest of the request after the target and its blanks",
         "h - - [10/Oct/2023:13:55:36 +0200] \"GET /a   HTTP/1.1 x\" 200 5 \"-\" \"ua\"\n", "-",
         "HTTP/1.1 x", "-", "-", "10/Oct/2023:13:55:36 +0200"},
        {"an ATYPICAL request has no protocol",
         "h - - [10/Oct/2023:13:55:36 +0200] \"\\x16\\x03 x\" 400 0 \"-\" \"-\"\n", "-", "", "-",
         "-", "10/Oct/2023:13:55:36 +0200"},
        {"-0000 cannot be written again from the offset, so it is kept",
         "h - - [10/Oct/2023:13:55:36 -0000] \"GET /a HTTP/1.1\" 200 5 \"-\" \"ua\"\n", "-",
         "HTTP/1.1", "-", "-", "10/Oct/2023:13:55:36 -0000"},
        {"an offset with 60 or more minutes is kept as written",
         "h - - [10/Oct/2023:13:55:36 +0199] \"GET /a HTTP/1.1\" 200 5 \"-\" \"ua\"\n", "-",
         "HTTP/1.1", "-", "-", "10/Oct/2023:13:55:36 +0199"},
        {"a time of another shape is kept to its first ']'",
         "h - - [10/Okt/2023:1:2:3 x] \"GET /a HTTP/1.1\" 200 5 \"-\" \"ua\"\n", "-", "HTTP/1.1",
         "-", "-", "10/Okt/2023:1:2:3 x"},
        {"texts that fill the record to its last byte",
         ordinary_start + filling_referrer + "\" \"" + std::string(100, 'u') + "\"\n", "-",
         "HTTP/1.1", filling_referrer, "-", "10/Oct/2023:13:55:36 +0200"},
        {"texts on a line that ends too soon after them to be copied in blocks",
         ordinary_start + std::string(50, 'f') + "\" \"u\"", "-", "HTTP/1.1", std::string(50, 'f'),
         "-", "10/Oct/2023:13:55:36 +0200"},
        {"one byte more and they are kept beside the store",
         ordinary_start + filling_referrer + "g\" \"u\"\n", "-", "HTTP/1.1", filling_referrer + "g",
         "-", "10/Oct/2023:13:55:36 +0200"},
        {"texts too long for the record are kept beside the store whole",
         "h - bob [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 5 \"" + long_referrer +
             "\" \"ua\" \"-\"\n",
         "bob", "HTTP/1.1", long_referrer, "-", "10/Oct/2023:13:55:36 +0200"},
    };
    // One record for every line, as a window of the batch mode is reused:
    // nothing of the line before may show through.
    log_entry entry = blank_entry();
    for (const extra_case& row : cases) {
        SCOPED_TRACE(row.why);
        // The rows follow one another in the same record, so a row with long texts or a kept time
        // is also a test for the row after it.
        ASSERT_EQ(parse_log_line(row.line.c_str(), row.line.size(), "f", entry), line_fault::none);
        EXPECT_EQ(remote_user_text(entry), row.user);
        EXPECT_EQ(protocol_text(entry), row.protocol);
        EXPECT_EQ(referrer_text(entry), row.referrer);
        EXPECT_EQ(forwarded_for_text(entry), row.forwarded_for);
        // Room for a time that has to be put together from the fields. The returned text may lie
        // in it, so it is compared while the array still exists.
        char room[LOCAL_TIME_ROOM];
        EXPECT_EQ(local_time_text(entry, room), row.local_time);
    }
    // The rows with texts too long for the record left them in storage outside it, which parsing
    // into the same record again does not show to be freed.
    release_long_texts();
}

// A body past 64 bits is held at the largest value and marked, as no
// number of the record can hold it.
TEST(parse_log_line, a_body_past_64_bits_is_held_and_marked) {
    // The number is one more than the largest signed 64-bit value, 9223372036854775807.
    const std::string line =
        "h - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 9223372036854775808 \"-\" "
        "\"ua\"\n";
    log_entry entry = blank_entry();
    ASSERT_EQ(parse_log_line(line.c_str(), line.size(), "f", entry), line_fault::none);
    EXPECT_EQ(body_bytes_of(entry), INT64_MAX);
    // The held value is also a valid size, which another row parses as such, so the number alone
    // cannot show that something was lost.
    EXPECT_NE(entry.marks & ENTRY_BODY_BYTES_CLAMPED, 0u);
    const std::string fits = with_request("GET /a HTTP/1.1");
    // Parses an ordinary line into the same record, as the mark of the line before must not stay
    // behind.
    ASSERT_EQ(parse_log_line(fits.c_str(), fits.size(), "f", entry), line_fault::none);
    EXPECT_EQ(entry.marks & ENTRY_BODY_BYTES_CLAMPED, 0u);
}

// After copytruncate nginx writes on behind a run of zero bytes: a leading
// run of them, blanks and tabs is passed over; a zero byte after any other
// byte still ends the text.
TEST(parse_log_line, a_leading_run_of_zero_bytes_and_blanks_is_passed_over) {
    const std::string request = with_request("GET /a HTTP/1.1");
    struct nul_case {
        const char* why;
        std::string line;
        line_fault fault;
    };
    // The strings with zero bytes inside are built with a count, because a plain literal would end
    // at the first of them. In the last row substr(10) takes off the ten bytes of the address,
    // which are put back with a zero byte behind them. The text then ends after the address, and
    // there is no time to be found.
    const nul_case cases[] = {
        {"zero bytes alone", std::string(5, '\0') + request, line_fault::none},
        {"zero bytes, blanks and tabs in any mix", std::string(" \0\t\0\0 ", 6) + request,
         line_fault::none},
        {"a run of a whole block and more", std::string(40, '\0') + request, line_fault::none},
        {"a zero byte after the address ends the text",
         "192.0.2.10" + std::string(1, '\0') + request.substr(10), line_fault::timestamp},
    };
    for (const nul_case& row : cases) {
        SCOPED_TRACE(row.why);
        log_entry entry = blank_entry();
        // The length has to be passed here: a bare pointer to a text that begins with a zero byte
        // looks like an empty string.
        EXPECT_EQ(parse_log_line(row.line.c_str(), row.line.size(), "f", entry), row.fault);
        // After a fault the record is only partly filled, so the fields are compared for accepted
        // lines alone.
        if (row.fault == line_fault::none) expect_fields(entry, request_fields("GET", "/a"));
    }
}

TEST(is_blank_line, zero_bytes_count_as_blank_only_among_white_space) {
    struct blank_case {
        const char* why;
        std::string line;
        bool blank;
    };
    // An empty line is blank as well. Zero bytes do not end the check: in the last row the x
    // behind two of them must still be seen, or a record that follows a truncated stretch would be
    // dropped as a blank line.
    const blank_case cases[] = {
        {"nothing", "", true},
        {"white space and a line end", " \t\r\n", true},
        {"zero bytes alone, as a truncated log holds", std::string(8, '\0') + "\n", true},
        {"zero bytes among blanks", std::string(" \0\t\0\r\n", 6), true},
        {"a byte of text after zero bytes", std::string("\0\0x\n", 4), false},
    };
    for (const blank_case& row : cases) {
        SCOPED_TRACE(row.why);
        EXPECT_EQ(is_blank_line(row.line.data(), row.line.size()), row.blank);
    }
}

TEST(line_helpers, skip_and_month) {
    EXPECT_STREQ(skip_spaces(" \t x"), "x");
    // A line end is not a space to this helper, so skipping spaces cannot run past the end of a
    // line.
    EXPECT_EQ(is_space('\n'), 0);
    const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(month_name_to_number(months[i]), i + 1);
    // An unknown name gives 1, the same number as Jan. The number alone therefore cannot tell the
    // two apart, and a parsed line shows the difference by its mark for an invalid time.
    EXPECT_EQ(month_name_to_number("oct"), 1);
    EXPECT_EQ(month_name_to_number("Ja"), 1);
}

}  // namespace
