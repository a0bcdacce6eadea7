// The bytes of a JSON string that are not copied as they are.
#include "reports/json_text.h"

namespace {

constexpr char LOWER_HEX[] = "0123456789abcdef";
constexpr char UPPER_HEX[] = "0123456789ABCDEF";

// A control byte JSON names by a letter.
struct short_escape {
    unsigned char byte;
    char letter;
};

constexpr short_escape SHORT_ESCAPES[] = {
    {'\b', 'b'}, {'\f', 'f'}, {'\n', 'n'}, {'\r', 'r'}, {'\t', 't'},
};

// The lead bytes of well-formed UTF-8 sequences: the sequence's length and
// the range its second byte must lie in, which rules out overlong forms,
// surrogates and code points past U+10FFFF; later bytes lie in 0x80-0xBF.
struct utf8_lead {
    unsigned char first;
    unsigned char last;
    std::size_t length;
    unsigned char second_low;
    unsigned char second_high;
};

constexpr utf8_lead UTF8_LEADS[] = {
    {0xC2, 0xDF, 2, 0x80, 0xBF}, {0xE0, 0xE0, 3, 0xA0, 0xBF}, {0xE1, 0xEC, 3, 0x80, 0xBF},
    {0xED, 0xED, 3, 0x80, 0x9F}, {0xEE, 0xEF, 3, 0x80, 0xBF}, {0xF0, 0xF0, 4, 0x90, 0xBF},
    {0xF1, 0xF3, 4, 0x80, 0xBF}, {0xF4, 0xF4, 4, 0x80, 0x8F},
};

bool is_continuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at text[at] that ends before
// `end`; 0 when there is none.
std::size_t utf8_sequence_length(const unsigned char* text, std::size_t at, std::size_t end) {
    const unsigned char lead = text[at];
    for (const utf8_lead& row : UTF8_LEADS) {
        if (lead < row.first || lead > row.last) continue;
        if (end - at < row.length) return 0;
        const unsigned char second = text[at + 1];
        if (second < row.second_low || second > row.second_high) return 0;
        for (std::size_t k = 2; k < row.length; ++k) {
            if (!is_continuation(text[at + k])) return 0;
        }
        return row.length;
    }
    return 0;
}

char* put_control(char* out, unsigned char byte) {
    *out++ = '\\';
    for (const short_escape& row : SHORT_ESCAPES) {
        if (row.byte != byte) continue;
        *out++ = row.letter;
        return out;
    }
    *out++ = 'u';
    *out++ = '0';
    *out++ = '0';
    *out++ = LOWER_HEX[byte >> 4];
    *out++ = LOWER_HEX[byte & 0xF];
    return out;
}

}  // namespace

char* put_json_escaped(char* out, const unsigned char* text, std::size_t& at, std::size_t end) {
    const unsigned char byte = text[at];
    if (byte < 0x20) {
        ++at;
        return put_control(out, byte);
    }
    if (byte == '"' || byte == '\\') {
        ++at;
        *out++ = '\\';
        *out++ = static_cast<char>(byte);
        return out;
    }
    const std::size_t length = utf8_sequence_length(text, at, end);
    if (length > 0) {
        std::memcpy(out, text + at, length);
        at += length;
        return out + length;
    }
    // The text "\xHH", its backslash escaped in the JSON string.
    ++at;
    *out++ = '\\';
    *out++ = '\\';
    *out++ = 'x';
    *out++ = UPPER_HEX[byte >> 4];
    *out++ = UPPER_HEX[byte & 0xF];
    return out;
}
