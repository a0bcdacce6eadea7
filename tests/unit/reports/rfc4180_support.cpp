/*
 * Splits a CSV text into records with a strict single-pass scanner and, built on it, checks a
 * timeline export through gtest failures. One byte position is passed by reference through the
 * field readers: on success each stops at the comma, LF or end of text after its field, and
 * read_rfc4180 steps over that separator. The first fault ends the scan but keeps the rows
 * finished before it, so the timeline check can still examine those and report further failures.
 */
#include "rfc4180_support.h"

#include <gtest/gtest.h>

#include <cstddef>

namespace {

// Compared in this order, and its size is also the field count that each data row must have.
const std::vector<std::string> TIMELINE_HEADER = {
    "datetime",    "timestamp_desc",    "ip_address", "method",
    "url_path",    "status_code",       "bytes_sent", "user_agent",
    "source_file", "parsing_timestamp", "message"};

// Reads the quoted field that starts after the opening quote at `at`.
bool read_quoted(const std::string& text, std::size_t& at, std::string& field, std::string& error) {
    for (;;) {
        if (at >= text.size()) {
            error = "quoted field not closed";
            return false;
        }
        char c = text[at++];
        if (c != '"') {
            field += c;
            continue;
        }
        // `at` is already past the first quote, so a second one here means a literal quote:
        // "a""b", yields a"b and leaves `at` on the comma.
        if (at < text.size() && text[at] == '"') {
            field += '"';
            ++at;
            continue;
        }
        // The end of the text passes here; read_rfc4180 then reports the missing line end.
        if (at < text.size() && text[at] != ',' && text[at] != '\n') {
            error = "text after a closing quote at byte " + std::to_string(at);
            return false;
        }
        return true;
    }
}

bool read_unquoted(const std::string& text, std::size_t& at, std::string& field,
                   std::string& error) {
    for (; at < text.size() && text[at] != ',' && text[at] != '\n'; ++at) {
        if (text[at] == '"' || text[at] == '\r') {
            error = "quote or CR in an unquoted field at byte " + std::to_string(at);
            return false;
        }
        field += text[at];
    }
    return true;
}

bool is_digits(const std::string& text, std::size_t from, std::size_t count) {
    for (std::size_t at = from; at < from + count; ++at) {
        if (text[at] < '0' || text[at] > '9') return false;
    }
    return true;
}

int number_at(const std::string& text, std::size_t from, std::size_t count) {
    return std::stoi(text.substr(from, count));
}

bool is_leap_year(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "YYYY-MM-DDTHH:MM:SS+00:00" naming a real instant.
bool is_iso8601_utc(const std::string& text) {
    // Checked first, since the fixed indexes below rely on 25 bytes being there.
    if (text.size() != 25 || text.compare(19, 6, "+00:00") != 0) return false;
    if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':') {
        return false;
    }
    // Digits are proved before number_at runs, so std::stoi meets no sign, blank or letter.
    for (std::size_t from : {0, 5, 8, 11, 14, 17}) {
        if (!is_digits(text, from, from == 0 ? 4 : 2)) return false;
    }
    int year = number_at(text, 0, 4);
    int month = number_at(text, 5, 2);
    int day = number_at(text, 8, 2);
    static const int month_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return false;
    // February 2024 gives 28 + 1 = 29, while 1900, divisible by 100 but not by 400, stays at 28.
    int last_day = month_days[month - 1] + (month == 2 && is_leap_year(year) ? 1 : 0);
    // A leap second such as 23:59:60 is refused.
    return day >= 1 && day <= last_day && number_at(text, 11, 2) < 24 &&
           number_at(text, 14, 2) < 60 && number_at(text, 17, 2) < 60;
}

}  // namespace

csv_reading read_rfc4180(const std::string& text) {
    csv_reading reading;
    std::vector<std::string> row;
    std::size_t at = 0;
    while (at < text.size()) {
        std::string field;
        // The pre-increment steps over the opening quote before the reader starts. In the other
        // branch a separator right here yields an empty field.
        bool ok = text[at] == '"' ? read_quoted(text, ++at, field, reading.error)
                                  : read_unquoted(text, at, field, reading.error);
        if (!ok) return reading;
        row.push_back(field);
        if (at >= text.size()) {
            reading.error = "text does not end with a line end";
            return reading;
        }
        if (text[at++] == '\n') {
            reading.rows.push_back(row);
            row.clear();
        }
    }
    return reading;
}

std::vector<std::vector<std::string>> read_timeline_csv(const std::string& text) {
    csv_reading reading = read_rfc4180(text);
    // EXPECT rather than ASSERT, because a fatal assertion needs a void function and this one
    // returns the rows.
    EXPECT_EQ(reading.error, "");
    if (reading.rows.empty()) {
        ADD_FAILURE() << "no header";
        return {};
    }
    EXPECT_EQ(reading.rows[0], TIMELINE_HEADER);
    std::vector<std::vector<std::string>> data(reading.rows.begin() + 1, reading.rows.end());
    for (std::size_t row = 0; row < data.size(); ++row) {
        SCOPED_TRACE("data row " + std::to_string(row));
        EXPECT_EQ(data[row].size(), TIMELINE_HEADER.size());
        if (data[row].empty()) continue;
        EXPECT_TRUE(is_iso8601_utc(data[row][0])) << data[row][0];
    }
    return data;
}
