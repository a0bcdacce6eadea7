/*
 * Checks JSON Lines text one record at a time and stops at the first fault. check_timeline_jsonl
 * cuts off a line, json_reader turns it into an ordered list of members, and check_object holds
 * that list against the expected keys, value types and instant. Results travel as strings: an
 * empty one means success, any other says what is wrong. The order of the checks matters, since
 * datetime_seconds cuts its text at fixed positions and so runs only on a datetime already
 * accepted.
 */
#include "timeline_jsonl.h"

#include <cstddef>
#include <cstdint>

#include "timeline_csv.h"

namespace {

// The order is part of the check: check_object compares position by position and reads members 1
// and 2 as datetime and timestamp, so moving those here means changing the indexes there.
constexpr const char* KEYS[] = {
    "message",     "datetime",    "timestamp",   "timestamp_desc",    "data_type",
    "ip_address",  "remote_user", "method",      "url_path",          "protocol",
    "status_code", "bytes_sent",  "referrer",    "user_agent",        "forwarded_for",
    "local_time",  "source_file", "line_number", "parsing_timestamp",
};
// The keys whose value must be an integer; a key of KEYS that is not listed here must hold a
// string.
constexpr const char* NUMBER_KEYS[] = {"timestamp", "status_code", "bytes_sent", "line_number"};

// Takes both cases of the letters and gives -1 for any other character, so callers test the sign
// before using the value.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Expects a code point up to 0x10FFFF that is no surrogate, which escape ensures. For example
// 0x20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | code >> 6);
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | code >> 12);
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | code >> 18);
        out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// The length of the well-formed UTF-8 sequence at text[at], 0 for none,
// decided from the code point it decodes to.
std::size_t utf8_length(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // A continuation byte (0x80 to 0xBF) cannot lead and gives 0. So does ASCII, which is why the
    // caller handles bytes below 0x80 itself.
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || lead > 0xF4 || at + length > text.size()) return 0;
    // The shift leaves just the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
    // 0x07 for four.
    uint32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[at + k]);
        if ((byte & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte & 0x3F);
    }
    // Indexed by length, this refuses overlong forms: C0 AF decodes to 0x2F, which is below the
    // 0x80 that two bytes must reach.
    static constexpr uint32_t SMALLEST[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < SMALLEST[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// Reads one object in a single forward pass. at_ is the next unread byte and also the position
// named in a fault. The reader keeps a view, so the text must outlive it.
class json_reader {
   public:
    explicit json_reader(std::string_view text) : text_(text) {}

    // Appends to `members`, so the caller passes an empty list; after a fault the members read
    // before it are still there.
    std::string object(jsonl_object& members) {
        skip_blanks();
        if (!take('{')) return fault("no object");
        skip_blanks();
        // An empty object can end only here. After a comma the loop demands a key, so a trailing
        // comma is a fault.
        if (take('}')) return end();
        for (;;) {
            skip_blanks();
            jsonl_member member;
            std::string wrong = string(member.key);
            if (!wrong.empty()) return wrong;
            for (const jsonl_member& earlier : members)
                if (earlier.key == member.key) return fault("key \"" + member.key + "\" twice");
            skip_blanks();
            if (!take(':')) return fault("no ':'");
            skip_blanks();
            // The first byte decides the type. Whatever does not open a string goes to integer(),
            // which thereby refuses true, null, arrays and nested objects.
            member.is_string = peek() == '"';
            wrong = member.is_string ? string(member.value) : integer(member.value);
            if (!wrong.empty()) return wrong;
            members.push_back(std::move(member));
            skip_blanks();
            if (take('}')) return end();
            if (!take(',')) return fault("no ',' or '}'");
        }
    }

   private:
    std::string end() {
        skip_blanks();
        return at_ == text_.size() ? "" : fault("text after the object");
    }
    std::string fault(const std::string& what) const {
        return what + " at byte " + std::to_string(at_);
    }
    char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
    // peek() gives a zero byte at the end of the text, so the position is tested too, to tell the
    // end from a real zero byte.
    bool take(char c) {
        if (peek() != c || at_ >= text_.size()) return false;
        ++at_;
        return true;
    }
    void skip_blanks() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    // Keeps the digits as text, so no size of number can overflow. After a leading 0 it stops: in
    // "01" the 1 is left over and the caller finds no ',' or '}'.
    std::string integer(std::string& out) {
        const std::size_t start = at_;
        take('-');
        if (peek() == '0') {
            ++at_;
        } else {
            if (peek() < '1' || peek() > '9') return fault("no string or integer");
            while (peek() >= '0' && peek() <= '9') ++at_;
        }
        if (peek() == '.' || peek() == 'e' || peek() == 'E') return fault("no integer");
        out = std::string(text_.substr(start, at_ - start));
        return "";
    }

    std::string hex4(uint32_t& code) {
        code = 0;
        for (int k = 0; k < 4; ++k) {
            const int digit = at_ < text_.size() ? hex_value(text_[at_]) : -1;
            if (digit < 0) return fault("\\u without four hex digits");
            code = code << 4 | static_cast<uint32_t>(digit);
            ++at_;
        }
        return "";
    }

    // Starts just behind the backslash and appends the decoded bytes to `out`.
    std::string escape(std::string& out) {
        static constexpr std::pair<char, char> SIMPLE[] = {
            {'"', '"'},  {'\\', '\\'}, {'/', '/'},  {'b', '\b'},
            {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
        };
        const char c = peek();
        ++at_;
        for (const auto& [letter, byte] : SIMPLE) {
            if (c != letter) continue;
            out += byte;
            return "";
        }
        if (c != 'u') return fault("unknown escape");
        uint32_t code;
        std::string wrong = hex4(code);
        if (!wrong.empty()) return wrong;
        if (code >= 0xDC00 && code <= 0xDFFF) return fault("lone low surrogate");
        if (code >= 0xD800 && code <= 0xDBFF) {
            uint32_t low;
            if (!take('\\') || !take('u') || !hex4(low).empty() || low < 0xDC00 || low > 0xDFFF)
                return fault("lone high surrogate");
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        append_utf8(out, code);
        return "";
    }

    std::string string(std::string& out) {
        if (!take('"')) return fault("no string");
        for (;;) {
            if (at_ >= text_.size()) return fault("string never closed");
            const auto byte = static_cast<unsigned char>(text_[at_]);
            if (byte == '"') {
                ++at_;
                return "";
            }
            if (byte < 0x20) return fault("raw control byte");
            if (byte == '\\') {
                ++at_;
                std::string wrong = escape(out);
                if (!wrong.empty()) return wrong;
                continue;
            }
            const std::size_t length = byte < 0x80 ? 1 : utf8_length(text_, at_);
            if (length == 0) return fault("no well-formed UTF-8");
            out += text_.substr(at_, length);
            at_ += length;
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
};

bool is_number_key(const std::string& key) {
    for (const char* name : NUMBER_KEYS)
        if (key == name) return true;
    return false;
}

// The instant of a datetime check_timeline_datetime took, in seconds.
int64_t datetime_seconds(const std::string& text) {
    // The text must have been accepted before, because stoll throws where it finds no digits.
    const auto number = [&](std::size_t from, std::size_t count) {
        return std::stoll(text.substr(from, count));
    };
    int64_t year = number(0, 4), month = number(5, 2);
    // Years are counted from March, which puts a leap day at the end; January and February belong
    // to the year before.
    if (month <= 2) --year;
    const int64_t era = year / 400;
    const int64_t year_of_era = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0 for March,
    // 31 for April.
    const int64_t day_of_year =
        (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + number(8, 2) - 1;
    const int64_t day_of_era =
        year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    // For 1970-01-01 the year is 1969, the era 4 and the day of the era 135080; 4 * 146097 +
    // 135080 = 719468, so the result is day 0.
    const int64_t days = era * 146097 + day_of_era - 719468;
    return days * 86400 + number(11, 2) * 3600 + number(14, 2) * 60 + number(17, 2);
}

std::string check_object(const jsonl_object& object) {
    // Checked first, so that the indexes into KEYS and the members 1 and 2 below are in range.
    if (object.size() != std::size(KEYS))
        return "has " + std::to_string(object.size()) + " members, not " +
               std::to_string(std::size(KEYS));
    for (std::size_t k = 0; k < object.size(); ++k) {
        if (object[k].key != KEYS[k])
            return "member " + std::to_string(k + 1) + " is \"" + object[k].key + "\", not \"" +
                   KEYS[k] + "\"";
        // Equal flags mean a mismatch: both true is a string under a number key, both false a
        // number under a string key.
        if (object[k].is_string == is_number_key(object[k].key))
            return "\"" + object[k].key + "\" has the wrong type";
    }
    std::string fault = check_timeline_datetime(object[1].value);
    if (!fault.empty()) return fault;
    // Compared as text, so "-0" does not match "0". Year 9999 gives about 2.5e17 microseconds,
    // which still fits int64_t.
    const std::string instant = std::to_string(datetime_seconds(object[1].value) * 1000000);
    if (object[2].value != instant)
        return "timestamp " + object[2].value + " is not the datetime's " + instant;
    return "";
}

}  // namespace

std::string read_jsonl_object(std::string_view line, jsonl_object& object) {
    // Members left from an earlier line would otherwise be reported as keys that occur twice.
    object.clear();
    return json_reader(line).object(object);
}

std::string bytes_of_text(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x') {
            const int high = hex_value(text[i + 2]), low = hex_value(text[i + 3]);
            // hex_value takes lower case as well, so it is ruled out here: \xE9 becomes one byte,
            // \xe9 stays four characters.
            const auto upper = [](char c) { return !(c >= 'a' && c <= 'f'); };
            if (high >= 0 && low >= 0 && upper(text[i + 2]) && upper(text[i + 3])) {
                bytes += static_cast<char>(high << 4 | low);
                i += 3;
                continue;
            }
        }
        bytes += text[i];
    }
    return bytes;
}

std::string check_timeline_jsonl(std::string_view text) {
    std::size_t record = 0;
    while (!text.empty()) {
        ++record;
        const std::size_t end = text.find('\n');
        const std::string where = "record " + std::to_string(record);
        // An empty line does not get this far as a fault: it has its line end, counts as a record
        // and fails as "no object".
        if (end == std::string_view::npos) return where + " does not end with a line end";
        jsonl_object object;
        std::string fault = read_jsonl_object(text.substr(0, end), object);
        if (fault.empty()) fault = check_object(object);
        if (!fault.empty()) return where + ": " + fault;
        text.remove_prefix(end + 1);
    }
    return "";
}
