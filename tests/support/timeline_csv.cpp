/*
 * Checks the text of a timeline CSV strictly and answers with a message about the first fault
 * found, or an empty string when there is none. check_timeline_csv first splits the text into rows
 * through read_csv_strict, then compares the header byte for byte, and last checks the field count
 * and the datetime of each later record. The other fields' contents are not looked at.
 */
#include "timeline_csv.h"

#include <cstddef>

namespace {

constexpr char TIMELINE_HEADER[] =
    "datetime,timestamp_desc,ip_address,method,url_path,status_code,bytes_sent,user_agent,"
    "source_file,parsing_timestamp,message";
// Must equal the number of names in TIMELINE_HEADER.
constexpr std::size_t TIMELINE_FIELDS = 11;

// Records count from 1 with the header as the first; the byte offset counts from 0 over the whole
// text.
std::string at(std::size_t record, std::size_t offset) {
    return "record " + std::to_string(record) + " (byte " + std::to_string(offset) + ")";
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Checks nothing itself: the range must lie inside the text and hold digits only.
int number(std::string_view text, std::size_t from, std::size_t count) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

// The month must be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
int days_in_month(int year, int month) {
    static constexpr int DAYS[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : DAYS[month - 1];
}

}  // namespace

std::string check_timeline_datetime(std::string_view text) {
    static constexpr std::string_view SHAPE = "dddd-dd-ddTdd:dd:dd+00:00";
    if (text.size() != SHAPE.size())
        return "datetime \"" + std::string(text) + "\" has the wrong length";
    // The length test above keeps text[i] in range, and this loop proves the digits that number()
    // relies on.
    for (std::size_t i = 0; i < SHAPE.size(); ++i) {
        bool ok = SHAPE[i] == 'd' ? is_digit(text[i]) : text[i] == SHAPE[i];
        if (!ok) return "datetime \"" + std::string(text) + "\" is not YYYY-MM-DDTHH:MM:SS+00:00";
    }
    int year = number(text, 0, 4), month = number(text, 5, 2), day = number(text, 8, 2);
    int hour = number(text, 11, 2), minute = number(text, 14, 2), second = number(text, 17, 2);
    // Timesketch's reader takes the years 1700 to 9999 only.
    if (year < 1700) return "datetime \"" + std::string(text) + "\" lies before 1700";
    // The month is tested first, so days_in_month is never called with one outside its table.
    if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return "datetime \"" + std::string(text) + "\" is no valid time";
    return "";
}

// After a fault, rows still holds the records completed before it.
std::string read_csv_strict(std::string_view text, std::vector<csv_row>& rows) {
    rows.clear();
    if (text.empty()) return "the file is empty";
    std::size_t i = 0;
    csv_row row;
    std::string field;
    while (i < text.size()) {
        const std::size_t start = i;
        if (text[i] == '"') {
            // Commas, CRs and line ends inside quotes are data, and a doubled quote stands for
            // one: "a""b" gives a"b.
            for (++i;; ++i) {
                if (i >= text.size())
                    return at(rows.size() + 1, start) + ": quoted field never closed";
                if (text[i] != '"') {
                    field += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
            if (i < text.size() && text[i] != ',' && text[i] != '\n')
                return at(rows.size() + 1, i) + ": text after a closing quote";
        } else {
            while (i < text.size() && text[i] != ',' && text[i] != '\n') {
                if (text[i] == '"')
                    return at(rows.size() + 1, i) + ": quote inside an unquoted field";
                if (text[i] == '\r')
                    return at(rows.size() + 1, i) + ": CR inside an unquoted field";
                field += text[i++];
            }
        }
        if (i >= text.size())
            return at(rows.size() + 1, i) + ": the last record does not end with a line end";
        row.push_back(std::move(field));
        field.clear();
        // The checks above leave only a comma or a line end here; either is consumed, and a line
        // end also closes the record.
        if (text[i++] == '\n') {
            rows.push_back(std::move(row));
            row.clear();
        }
    }
    return "";
}

std::string check_timeline_csv(std::string_view text) {
    std::vector<csv_row> rows;
    std::string fault = read_csv_strict(text, rows);
    if (!fault.empty()) return fault;
    // Compared as raw text, so a header with quoted names is refused although it would parse to
    // the same fields.
    const std::string_view header = text.substr(0, text.find('\n'));
    if (header != TIMELINE_HEADER)
        return "the header is \"" + std::string(header) + "\", not \"" + TIMELINE_HEADER + "\"";
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const std::string where = "record " + std::to_string(r + 1);
        if (rows[r].size() != TIMELINE_FIELDS)
            return where + " has " + std::to_string(rows[r].size()) + " fields, not " +
                   std::to_string(TIMELINE_FIELDS);
        fault = check_timeline_datetime(rows[r][0]);
        if (!fault.empty()) return where + ": " + fault;
    }
    return "";
}
