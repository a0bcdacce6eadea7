#ifndef VELDRASK_INGEST_LOG_PARSER_H
#define VELDRASK_INGEST_LOG_PARSER_H

// The parser of one line of an nginx access log in the combined format, and
// the test for a line that holds no record.
#include <cstddef>
#include <cstdint>

#include "ingest/log_entry.h"

// The landmark a line lacked, if any. A line lacking one does not fit the
// combined access-log format.
enum class line_fault { none, timestamp, method, referrer, user_agent };

// Fills `entry` from one zero-terminated line (its line end may be included);
// `source_path` is the text the record keeps as its source, cut to the
// field. A URL path or user agent longer than its field is kept whole beside
// the store, and a time that names no real instant is marked; the body
// bytes are kept to 64 bits, the texts no view shows among the extra texts
// (record_texts.h). The line number is the loader's to set. Never prints
// and never ends the process; throws std::bad_alloc when no memory is left
// for a long text. Returns line_fault::none when the line fits, else the
// first landmark it lacks (the entry is then partly written).
line_fault parse_log_line(const char* line, const char* source_path, log_entry& entry);

// The same for a line whose terminating zero stands at line[length], as a
// reader that knows the length hands it over: a leading run of zero bytes,
// blanks and tabs in any mix is passed over, and a zero byte after any other
// byte ends the text.
line_fault parse_log_line(const char* line, std::size_t length, const char* source_path,
                          log_entry& entry);

// True when the `length` bytes of `line` are only zero bytes, blanks, tabs,
// carriage returns and line feeds, or none: a line that holds no record.
// Inline, as the loader asks it of every line and nearly every one fails at
// its first byte.
inline bool is_blank_line(const char* line, std::size_t length) {
    for (std::size_t k = 0; k < length; ++k) {
        const char c = line[k];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\0') return false;
    }
    return true;
}

// The message written for a line that lacks `fault` (not line_fault::none).
const char* line_fault_message(line_fault fault);

#endif
