// The values of the batch filters: a status code, two times in one fixed
// shape, or a text that fits its filter's field.
#include "main/option_values.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "console/messages.h"
#include "console/terminal_text.h"
#include "filter/address_block.h"
#include "filter/filter_set.h"
#include "filter/time_parts.h"
#include "ingest/log_entry.h"
#include "ingest/text_field.h"

namespace {

// Checks the values of the batch filters and appends a filter to the global set once its values
// have passed. Each append function fills a zeroed local filter, sets the exclusion flag and calls
// append_filter last, so a bad value is reported and leaves the set as it was. Status and time are
// parsed digit by digit, while the text kinds share append_text. Their common signature is that of
// the `append` pointer in the filter table.
constexpr char MSG_EMPTY_VALUE[] = "ERROR: Leerer Wert für Option '%s'.\n";
constexpr char MSG_VALUE_TOO_LONG[] = "ERROR: Der Wert für Option '%s' ist länger als %d Bytes.\n";
constexpr char MSG_BAD_VALUE[] = "ERROR: Ungültiger Wert '%s' für Option '%s' (erwartet: %s).\n";

constexpr char STATUS_SHAPE[] = "eine Zahl von 0 bis 2147483647";
constexpr char TIME_SHAPE[] = "YYYY-MM-DDTHH:MM:SS";
constexpr char BLOCK_SHAPE[] = "ADRESSE/PRÄFIX, z.B. 203.0.113.0/24 oder 2001:db8::/32";

// Reads a status code: decimal digits only, within the 32-bit range.
bool read_status_code(const char* text, int32_t& code) {
    // Without this an empty text would skip the loop and pass as code 0.
    if (*text == '\0') return false;
    int64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is:
        // "2147483648" fails at its last digit. Leading zeros pass, "0404" gives 404.
        if (value > std::numeric_limits<int32_t>::max()) return false;
    }
    code = static_cast<int32_t>(value);
    return true;
}

// The separators of the shape, by position.
constexpr struct {
    int32_t at;
    char mark;
} TIME_MARKS[] = {{4, '-'}, {7, '-'}, {10, 'T'}, {13, ':'}, {16, ':'}};

// Parts are stored as they pass, so `time` may be partly filled when this returns false; the
// caller then drops its filter.
bool read_time(const char* text, log_time& time) {
    // The shape has 19 characters, sizeof counts the closing null too. The exact length comes
    // first because the marks below are read at fixed positions.
    if (std::strlen(text) != sizeof TIME_SHAPE - 1) return false;
    for (const auto& mark : TIME_MARKS) {
        if (text[mark.at] != mark.mark) return false;
    }
    for (const time_part& part : TIME_PARTS) {
        int32_t value = 0;
        for (int32_t k = part.at; k < part.at + part.digits; ++k) {
            if (text[k] < '0' || text[k] > '9') return false;
            value = value * 10 + (text[k] - '0');
        }
        if (value < part.lowest || value > part.highest) return false;
        // `field` is a pointer to member, so one loop fills the different members of log_time.
        time.*part.field = value;
    }
    return true;
}

// A text kind: any bytes, blanks included, that fit the filter's field.
template <class Filter, auto Field>
bool append_text(const char* option, const char* const* values, int32_t is_exclude) {
    Filter filter{};
    // The limit follows from the field's own array size, less one byte for the closing null: a
    // field of 16 bytes would take 15. sizeof does not evaluate `filter`, so this is a constant
    // although `filter` is not.
    constexpr std::size_t LONGEST = sizeof(filter.*Field) - 1;
    const std::size_t length = std::strlen(values[0]);
    if (length == 0) {
        report_error(MSG_EMPTY_VALUE, option);
        return false;
    }
    if (length > LONGEST) {
        // The cast matches the %d of the message, which a size_t would not.
        report_error(MSG_VALUE_TOO_LONG, option, static_cast<int>(LONGEST));
        return false;
    }
    copy_to_field(filter.*Field, values[0]);
    filter.is_exclude = is_exclude;
    append_filter(filter);
    return true;
}

}  // namespace

bool append_status_option(const char* option, const char* const* values, int32_t is_exclude) {
    status_filter filter{};
    if (!read_status_code(values[0], filter.code)) {
        report_bad_value(option, values[0], STATUS_SHAPE);
        return false;
    }
    filter.is_exclude = is_exclude;
    append_filter(filter);
    return true;
}

bool append_time_option(const char* option, const char* const* values, int32_t is_exclude) {
    time_filter filter{};
    // Start, then end. The report names the value that failed, and a start already read goes away
    // with the local filter.
    for (int k = 0; k < 2; ++k) {
        if (!read_time(values[k], k == 0 ? filter.start : filter.end)) {
            report_bad_value(option, values[k], TIME_SHAPE);
            return false;
        }
    }
    filter.is_exclude = is_exclude;
    append_filter(filter);
    return true;
}

bool append_method_option(const char* option, const char* const* values, int32_t is_exclude) {
    return append_text<method_filter, &method_filter::pattern>(option, values, is_exclude);
}

bool append_ip_option(const char* option, const char* const* values, int32_t is_exclude) {
    // A value with exactly one '/' must be a block; any other is compared as
    // it stands.
    address_block block;
    if (names_block(values[0]) && !read_block(values[0], block)) {
        report_bad_value(option, values[0], BLOCK_SHAPE);
        return false;
    }
    // The text is stored as given, block or not; `block` served the check alone. Empty and
    // overlong values are refused in append_text.
    return append_text<ip_filter, &ip_filter::ip_address>(option, values, is_exclude);
}

bool append_user_agent_option(const char* option, const char* const* values, int32_t is_exclude) {
    return append_text<user_agent_filter, &user_agent_filter::pattern>(option, values, is_exclude);
}

bool append_url_option(const char* option, const char* const* values, int32_t is_exclude) {
    return append_text<url_filter, &url_filter::pattern>(option, values, is_exclude);
}

void report_bad_value(const char* option, const char* value, const char* expected) {
    // The value comes before the option, as the message has them. The temporary string lives until
    // the call returns, so its c_str() stays valid.
    report_error(MSG_BAD_VALUE, shown_text(value).c_str(), option, expected);
}

bool accept_file_value(const char* option, const char* file) {
    // Emptiness is the one thing tested, so "-" passes as a name; the file itself is not touched.
    if (*file != '\0') return true;
    report_error(MSG_EMPTY_VALUE, option);
    return false;
}
