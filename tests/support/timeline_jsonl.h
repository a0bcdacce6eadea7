#ifndef VELDRASK_TESTS_SUPPORT_TIMELINE_JSONL_H
#define VELDRASK_TESTS_SUPPORT_TIMELINE_JSONL_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One member of an object: its key, and its value as the string's decoded
// bytes or the number's text.
struct jsonl_member {
    std::string key;
    std::string value;
    bool is_string;
};

using jsonl_object = std::vector<jsonl_member>;

// Reads one line (without its line end) strictly as a JSON object whose
// values are strings or integers, as RFC 8259 has them: no blanks the
// export never writes are needed, but any JSON whitespace between tokens is
// taken; raw bytes must be well-formed UTF-8 and no control byte; escapes
// are only JSON's, \u escapes no lone surrogate; no key twice. Returns ""
// and fills `object`, or what is wrong and where.
std::string read_jsonl_object(std::string_view line, jsonl_object& object);

// The bytes a decoded string stands for: every text "\xHH" (upper-case
// hex) turned back into its byte.
std::string bytes_of_text(std::string_view text);

// Checks a file written by the JSON Lines export as Timesketch's reader
// takes it: every line ends with "\n" and is an object as above with the
// export's keys in their order, message, datetime and timestamp_desc
// strings, a datetime that check_timeline_datetime takes and a timestamp
// that is its instant in microseconds, status_code, bytes_sent and
// line_number integers. An empty file holds no record and passes. Returns ""
// or the first fault found.
std::string check_timeline_jsonl(std::string_view text);

#endif
