// The JSON Lines export of every field: each text read back strictly and
// byte for byte, whatever bytes the line held.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filter/passing_set.h"
#include "filter_builders.h"
#include "menus/export_dialog.h"
#include "reports/csv_export.h"
#include "test_support.h"
#include "timeline_jsonl.h"

namespace {

// The prompt goes to standard output too, so it stands in front of the result message in every
// captured text.
const std::string PROMPT = "Dateiname für JSON-Lines-Export eingeben (ohne .jsonl): ";

// `name` is the full file name with its extension, although the user types it without one.
std::string exported_message(int rows, const std::string& name) {
    return std::to_string(rows) +
           " Logeinträge erfolgreich als Timesketch-kompatible JSON-Lines-Datei nach '" + name +
           "' exportiert.\n";
}

// The line of a request with these texts; the quoted fields stand as given.
struct request_texts {
    // Each member has a default, so a test row names just the text it changes, as in `{.user = "a
    // b [c  "}`.
    std::string user = "-";
    std::string time = "10/Oct/2023:13:55:36 +0200";
    std::string request = "GET /index.html HTTP/1.1";
    std::string bytes = "2326";
    std::string referrer = "-";
    std::string agent = "curl/8.0";
    std::string forwarded = "";  // with its quotes when there is one
};

std::string line_of(const request_texts& t) {
    return "192.0.2.10 - " + t.user + " [" + t.time + "] \"" + t.request + "\" 200 " + t.bytes +
           " \"" + t.referrer + "\" \"" + t.agent + "\"" + t.forwarded + "\n";
}

// The value of `key` in `object`, or a failure.
std::string value_of(const jsonl_object& object, const std::string& key) {
    // Taking the first match is enough, because `read_jsonl_object` reports a key that occurs
    // twice as a fault.
    for (const jsonl_member& member : object)
        if (member.key == key) return member.value;
    // This failure does not end the test, but it marks it as failed. A missing member therefore
    // cannot pass for an empty one where "" is the expected value.
    ADD_FAILURE() << "no member " << key;
    return "";
}

// Runs the export through its dialogue and reads the resulting file back, so the tests cover the
// path from typed name to written bytes.
class jsonl_export : public in_temporary_directory {
   protected:
    // Exports the store through the dialogue as "<name>.jsonl"; returns what
    // it wrote on standard output.
    std::string run_export(const std::string& name) {
        // The line break ends the typed name, as the Enter key would.
        return capture_stdout([&] { with_console_input(name + "\n", export_all_fields); });
    }

    // The objects of the file, each read strictly and checked as
    // Timesketch's reader takes it.
    std::vector<jsonl_object> objects_of(const std::string& path) {
        const std::string text = file_text(path);
        EXPECT_EQ(check_timeline_jsonl(text), "");
        std::vector<jsonl_object> objects;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t end = text.find('\n', at);
            // The object is added before its line is read, so a line with a fault still counts
            // when a test checks the number of objects.
            objects.emplace_back();
            EXPECT_EQ(read_jsonl_object(text.substr(at, end - at), objects.back()), "");
            at = end + 1;
        }
        return objects;
    }
};

// Pins the order of the members and the exact spelling of each. The logged 13:55:36 +0200 becomes
// 11:55:36 in UTC for `datetime` and `timestamp`, while `local_time` keeps the logged text. The
// timestamp is in microseconds: 1696938936 seconds times 1000000.
TEST_F(jsonl_export, an_ordinary_line_byte_for_byte) {
    request_texts t;
    t.user = "alice";
    t.referrer = "https://example.org/start";
    t.forwarded = " \"203.0.113.9, 10.0.0.1\"";
    log_entry entry = parsed_entry(line_of(t));
    // Set by hand so that the expected `line_number` does not depend on how the line was parsed.
    entry.line_number.set(812);
    install_entries({entry});

    EXPECT_EQ(run_export("fall"), PROMPT + exported_message(1, "fall.jsonl"));
    // Numbers stand without quotes, texts with them. The parsing timestamp is taken from the entry
    // itself, so no fixed time is needed here.
    EXPECT_EQ(file_text("fall.jsonl"),
              "{\"message\":\"192.0.2.10 GET /index.html 200\","
              "\"datetime\":\"2023-10-10T11:55:36+00:00\",\"timestamp\":1696938936000000,"
              "\"timestamp_desc\":\"HTTP Access Log\",\"data_type\":\"nginx:access\","
              "\"ip_address\":\"192.0.2.10\",\"remote_user\":\"alice\",\"method\":\"GET\","
              "\"url_path\":\"/index.html\",\"protocol\":\"HTTP/1.1\",\"status_code\":200,"
              "\"bytes_sent\":2326,\"referrer\":\"https://example.org/start\","
              "\"user_agent\":\"curl/8.0\",\"forwarded_for\":\"203.0.113.9, 10.0.0.1\","
              "\"local_time\":\"10/Oct/2023:13:55:36 +0200\",\"source_file\":\"access.log\","
              "\"line_number\":812,\"parsing_timestamp\":\"" +
                  std::string(entry.parsing_timestamp) + "\"}\n");
}

// Every byte outside printable ASCII, in the user agent (where the block
// copy and the byte-wise tail both meet it) and in the referrer.
TEST_F(jsonl_export, hostile_bytes_read_back_byte_for_byte) {
    std::string controls;
    // Starts at 1, so the zero byte is left out.
    for (int byte = 1; byte < 0x20; ++byte) controls += static_cast<char>(byte);
    struct row {
        const char* why;
        std::string text;  // the raw bytes in the line
        std::string json;  // how the object writes them, "" when not pinned
    };
    // 3043 bytes in all: a valid "ä" and a lone 0x80 come after 3000 letters, so a text cut short
    // or a byte lost near the end shows up in the comparison.
    const std::string long_text = std::string(3000, 'a') + "\xC3\xA4\x80" + std::string(40, 'b');
    // Valid UTF-8 passes unchanged. Each byte that belongs to no valid sequence becomes the text
    // \xHH, whose backslash JSON doubles: a lone 0x80 is written as \\x80. A broken sequence is
    // escaped byte by byte, so E2 82 without its third byte gives two such escapes. In the row for
    // the block copy's edge, 15 letters put E2 at offset 15 and its two following bytes at 16 and
    // 17.
    const row rows[] = {
        {"every control byte but zero", controls,
         "\\u0001\\u0002\\u0003\\u0004\\u0005\\u0006\\u0007\\b\\t\\n\\u000b\\f\\r\\u000e"
         "\\u000f\\u0010\\u0011\\u0012\\u0013\\u0014\\u0015\\u0016\\u0017\\u0018\\u0019\\u001a"
         "\\u001b\\u001c\\u001d\\u001e\\u001f"},
        {"a backslash, DEL and a slash as they are", "a\\b\x7F/c", "a\\\\b\x7F/c"},
        {"C1 controls are UTF-8 and pass", "\xC2\x80\xC2\x9B\xC2\x9F", "\xC2\x80\xC2\x9B\xC2\x9F"},
        {"a lone byte of each range", "\x80 \xBF \xC0 \xC1 \xF5 \xFF",
         "\\\\x80 \\\\xBF \\\\xC0 \\\\xC1 \\\\xF5 \\\\xFF"},
        {"overlong forms", "\xC0\xAF \xE0\x80\xAF \xF0\x80\x80\xAF",
         "\\\\xC0\\\\xAF \\\\xE0\\\\x80\\\\xAF \\\\xF0\\\\x80\\\\x80\\\\xAF"},
        {"truncated sequences, at the end too", "\xE2\x82 \xF0\x9F\x98 \xC3",
         "\\\\xE2\\\\x82 \\\\xF0\\\\x9F\\\\x98 \\\\xC3"},
        {"surrogates encoded", "\xED\xA0\x80\xED\xBF\xBF",
         "\\\\xED\\\\xA0\\\\x80\\\\xED\\\\xBF\\\\xBF"},
        {"the last code points of each length", "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF",
         "\x7F\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF"},
        {"past U+10FFFF", "\xF4\x90\x80\x80", "\\\\xF4\\\\x90\\\\x80\\\\x80"},
        {"4-byte sequences and the first after the surrogates",
         "\xF0\x9F\x98\x80\xF3\xBF\xBF\xBF\xEE\x80\x80",
         "\xF0\x9F\x98\x80\xF3\xBF\xBF\xBF\xEE\x80\x80"},
        {"a sequence across the block copy's edge", std::string(15, 'x') + "\xE2\x82\xAC", ""},
        {"a text far beyond its field", long_text, ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        request_texts t;
        t.agent = r.text;
        // The same text goes into two fields, and both have to give the same result.
        t.referrer = r.text;
        install_entries({parsed_entry(line_of(t))});
        run_export("x");
        const std::string text = file_text("x.jsonl");
        // Rows without pinned JSON are checked just by reading them back.
        if (!r.json.empty()) {
            EXPECT_NE(text.find("\"user_agent\":\"" + r.json + "\""), std::string::npos) << text;
            EXPECT_NE(text.find("\"referrer\":\"" + r.json + "\""), std::string::npos) << text;
        }
        const std::vector<jsonl_object> objects = objects_of("x.jsonl");
        // Has to stop the test, since `objects[0]` is used next.
        ASSERT_EQ(objects.size(), 1u);
        // `bytes_of_text` turns each \xHH back into its byte, so the comparison is with the raw
        // bytes of the log line.
        EXPECT_EQ(bytes_of_text(value_of(objects[0], "user_agent")), r.text);
        EXPECT_EQ(bytes_of_text(value_of(objects[0], "referrer")), r.text);
    }
}

// The texts no view shows, the numbers past 32 bits and times that are no
// real instant, each as the line held it.
TEST_F(jsonl_export, every_field_as_the_line_held_it) {
    // `key` selects the one member a row checks. `value` is a string for numbers too, so that a
    // number beyond 64 bits can be compared digit by digit.
    struct row {
        const char* why;
        request_texts texts;
        const char* key;
        std::string value;
    };
    // 202 bytes with a blank near the end, which joins great length and an inner blank in one user
    // name.
    const std::string long_user = std::string(200, 'u') + " x";
    // Times that do not exist carry over: February 2024 has 29 days, so the 31st at 10:00 becomes
    // 2 March at 10:00, or 1709373600 seconds. Second 60 of the last minute of 2016 becomes
    // midnight of 1 January 2017. The year 1969 lies 365 days before the epoch, which gives
    // -31536000 seconds. The last row needs 23 digits, while a signed 64-bit number ends at 19.
    const row rows[] = {
        {"a remote user with blanks, trailing ones dropped",
         {.user = "a b [c  "},
         "remote_user",
         "a b [c"},
        {"a remote user longer than the room in the record",
         {.user = long_user},
         "remote_user",
         long_user},
        {"the protocol after the path's blanks",
         {.request = "GET /a   HTTP/2.0"},
         "protocol",
         "HTTP/2.0"},
        {"no protocol for an atypical request", {.request = "\x16\x03\x01"}, "protocol", ""},
        {"the atypical request whole as the path",
         {.request = "\x16\x03\x01"},
         "url_path",
         "\x16\x03\x01"},
        {"no forwarded-for field", {}, "forwarded_for", "-"},
        {"the largest 64-bit body size",
         {.bytes = "9223372036854775807"},
         "bytes_sent",
         "9223372036854775807"},
        {"a body of 5 GB", {.bytes = "5368709120"}, "bytes_sent", "5368709120"},
        {"a local time as logged with odd digits",
         {.time = "1/Oct/2023:13:55:36 +0200"},
         "local_time",
         "1/Oct/2023:13:55:36 +0200"},
        {"an offset beyond a day as logged",
         {.time = "10/Oct/2023:13:55:36 +9999"},
         "local_time",
         "10/Oct/2023:13:55:36 +9999"},
        {"a day that does not exist: the instant the datetime names",
         {.time = "31/Feb/2024:10:00:00 +0000"},
         "timestamp",
         "1709373600000000"},
        {"a second 60 carries into the next minute",
         {.time = "31/Dec/2016:23:59:60 +0000"},
         "timestamp",
         "1483228800000000"},
        {"a time before 1970",
         {.time = "01/Jan/1969:00:00:00 +0000"},
         "timestamp",
         "-31536000000000"},
        {"the epoch itself", {.time = "01/Jan/1970:00:00:00 +0000"}, "timestamp", "0"},
        {"a year far beyond 64-bit microseconds",
         {.time = "01/Jan/999999999:00:00:00 +0000"},
         "timestamp",
         "31556889801244800000000"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        install_entries({parsed_entry(line_of(r.texts))});
        run_export("x");
        const std::string text = file_text("x.jsonl");
        jsonl_object object;
        // A line that cannot be read ends the test here, before a member is looked up in a
        // half-filled object.
        ASSERT_EQ(read_jsonl_object(text.substr(0, text.find('\n')), object), "") << text;
        // Numbers contain no \xHH, so they pass through `bytes_of_text` unchanged and one
        // comparison serves both kinds of member.
        EXPECT_EQ(bytes_of_text(value_of(object, r.key)), r.value) << text;
    }
}

// An unknown month and a date in 1699 both count as having no valid time. Their rows are exported
// all the same: the message reports three entries, the warning two of them.
TEST_F(jsonl_export, rows_without_a_valid_time_are_counted_and_standard_output_gets_no_line) {
    request_texts valid, invalid, early;
    invalid.time = "10/Foo/2023:13:55:36 +0000";
    early.time = "31/Dec/1699:23:59:59 +0000";
    install_entries({parsed_entry(line_of(valid)), parsed_entry(line_of(invalid)),
                     parsed_entry(line_of(early))});
    EXPECT_EQ(run_export("x"),
              PROMPT + exported_message(3, "x.jsonl") +
                  "WARNUNG: 2 exportierte Einträge haben keine gültige Zeitangabe.\n");

    // All three records have status 200 and none is left, so a second member of 1 makes the filter
    // drop matches; the 0 used in the entry table's tests keeps them. The warning disappears as
    // well, although the store is unchanged, because it counts exported rows and not stored ones.
    append_filter(status_filter{200, 1});
    EXPECT_EQ(run_export("x"), PROMPT + exported_message(0, "x.jsonl"));
    // The same name was used for the first export, so an empty file shows that its three lines
    // were replaced and not added to.
    EXPECT_EQ(file_text("x.jsonl"), "");
}

// The reader that decides every export of the suite: its rules pinned.
TEST(read_jsonl_object, strict_rules) {
    struct row {
        const char* why;
        std::string line;
        const char* fault;  // part of the fault text, "" for none
    };
    // The fault names what the reader expected at the point where it stopped. In 01 the number
    // ends after the zero, so the 1 stands where a comma should be; after a trailing comma the
    // reader wants the next key, which is a string.
    const row rows[] = {
        {"members of both kinds", "{\"a\":\"x\\u00e4\\ud83d\\ude00\",\"b\":-12}", ""},
        {"blanks between tokens", " { \"a\" : 0 } ", ""},
        {"a raw control byte", "{\"a\":\"\x01\"}", "control"},
        {"a raw invalid byte", "{\"a\":\"\xFF\"}", "UTF-8"},
        {"a raw surrogate", "{\"a\":\"\xED\xA0\x80\"}", "UTF-8"},
        {"an escape JSON lacks", "{\"a\":\"\\x41\"}", "escape"},
        {"a lone surrogate escape", "{\"a\":\"\\ud800\"}", "surrogate"},
        {"a key twice", "{\"a\":1,\"a\":2}", "twice"},
        {"a fraction", "{\"a\":1.5}", "integer"},
        {"a leading zero", "{\"a\":01}", "','"},
        {"true is no value the export writes", "{\"a\":true}", "integer"},
        {"a trailing comma", "{\"a\":1,}", "string"},
        {"text after the object", "{\"a\":1}x", "after"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        jsonl_object object;
        const std::string fault = read_jsonl_object(r.line, object);
        // The empty case needs its own branch: searching for "" succeeds in any text, so a wrongly
        // reported fault would go unnoticed.
        if (*r.fault == '\0')
            EXPECT_EQ(fault, "");
        else
            EXPECT_NE(fault.find(r.fault), std::string::npos)
                << "fault reported: '" << fault << "'";
    }
    // Only \x with two uppercase hex digits is turned into a byte; lowercase digits or a single
    // digit stay as text. The expected literal is split after \xFF because the compiler would
    // otherwise read the following "b" as another hex digit.
    EXPECT_EQ(bytes_of_text("a\\xFFb\\xffc\\x4"),
              "a\xFF"
              "b\\xffc\\x4");
}

}  // namespace
