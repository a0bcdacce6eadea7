// Texts as the JSON strings of the export of every field: every byte kept,
// a byte that is no part of well-formed UTF-8 as the text "\xHH".
#ifndef VELDRASK_REPORTS_JSON_TEXT_H
#define VELDRASK_REPORTS_JSON_TEXT_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "ingest/byte_block.h"
#include "reports/row_bytes.h"

// The most bytes one byte of a text takes in a JSON string ("\u001f").
inline constexpr std::size_t JSON_BYTES_PER_TEXT_BYTE = 6;

// Writes what starts at text[at] and is no byte to copy as it is: '"' and
// '\' after a backslash; backspace, form feed, line feed, carriage return
// and tab as "\b" "\f" "\n" "\r" "\t", other bytes below 0x20 as "\u00xx"
// (lower-case hex); a well-formed UTF-8 sequence (within the bytes before
// `end`) as its bytes; any other byte as "\\xHH" (upper-case hex). Moves
// `at` past what it took and returns the end of what it wrote.
char* put_json_escaped(char* out, const unsigned char* text, std::size_t& at, std::size_t end);

// Writes the bytes of `text` up to its first zero byte or up to `readable`
// as the inside of a JSON string; returns the end. Whole blocks are copied
// at once up to the first byte that needs more, so `out` needs BLOCK_BYTES
// of room past the text's JSON_BYTES_PER_TEXT_BYTE bytes for each of its
// bytes.
[[gnu::always_inline]] inline char* put_json_text(char* out, const char* text,
                                                  std::size_t readable) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const auto stops = [](byte_block block) {
        return bits_of((block < 0x20) | (block >= 0x80) | (block == '"') | (block == '\\'));
    };
    std::size_t at = 0;
    // A stop too near the end for a whole block is left to the bytes below.
    while ((at = copy_to_stop(out, bytes, at, readable, stops)) + BLOCK_BYTES <= readable) {
        if (bytes[at] == 0) return out;
        out = put_json_escaped(out, bytes, at, readable);
    }
    while (at < readable && bytes[at] != 0) {
        const unsigned char byte = bytes[at];
        if (byte >= 0x20 && byte < 0x80 && byte != '"' && byte != '\\') {
            *out++ = static_cast<char>(byte);
            ++at;
        } else {
            out = put_json_escaped(out, bytes, at, readable);
        }
    }
    return out;
}

#endif
