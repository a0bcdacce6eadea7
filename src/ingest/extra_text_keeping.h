#ifndef VELDRASK_INGEST_EXTRA_TEXT_KEEPING_H
#define VELDRASK_INGEST_EXTRA_TEXT_KEEPING_H

// The keeping of the texts of a line that no view shows (remote user,
// protocol, referrer, X-Forwarded-For, the time as logged): their bytes
// among the record's extra texts and their places there, or all of them
// beside the store when they do not fit. Never reads the line past its
// terminating zero. It lives in a header so that the parser's walk gets it
// inlined.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "ingest/byte_block.h"
#include "ingest/field_scan.h"
#include "ingest/log_entry.h"
#include "ingest/long_texts.h"
#include "ingest/text_field.h"

// Where the texts kept among the record's extra texts stand in the line.
struct extra_spans {
    const char* user_begin;
    const char* user_end;
    const char* protocol_begin;
    const char* protocol_end;
    const char* referrer_begin;
    const char* referrer_end;
    const char* time_begin;
    const char* time_end;
    bool time_written_again;  // the time and offset give the time text byte for byte
};

// The text from begin to end.
inline std::string_view text_between(const char* begin, const char* end) {
    return {begin, static_cast<std::size_t>(end - begin)};
}

// The first `count` texts, each ended by a zero byte, kept beside the store.
// Kept out of line: nearly every line's texts fit the record.
[[gnu::noinline]] inline void keep_extra_texts_beside(const std::string_view* texts,
                                                      std::size_t count, log_entry& entry) {
    std::string joined;
    for (std::size_t k = 0; k < count; ++k) joined.append(texts[k]).push_back('\0');
    entry.long_extra_texts = keep_long_text(joined);
    entry.marks |= ENTRY_LONG_EXTRA_TEXTS;
}

// Notes where a text of `length` bytes lies among the record's extra texts.
inline void place_extra_text(log_entry& entry, extra_text_index index, std::size_t offset,
                             std::size_t length) {
    entry.extra_places[index] = {static_cast<uint8_t>(offset), static_cast<uint8_t>(length)};
}

// Copies [begin, end) to `at` in the record's extra texts, which have room
// for it and a byte more, and notes its place; returns the position after
// it. Most such texts are a single "-".
inline std::size_t put_extra_text(log_entry& entry, extra_text_index index, std::size_t at,
                                  const char* begin, const char* end) {
    const auto length = static_cast<std::size_t>(end - begin);
    if (length == 1) {
        entry.extra_texts[at] = *begin;
    } else {
        copy_text(entry.extra_texts + at, begin, end);
    }
    place_extra_text(entry, index, at, length);
    return at + length;
}

// The blocks that cover the extra texts' bytes: the last one ends with
// them, overlapping the one before.
inline constexpr std::size_t EXTRA_BLOCK_COUNT = (EXTRA_TEXTS_SIZE + BLOCK_BYTES - 1) / BLOCK_BYTES;

// Keeps the extra texts in the record, or beside the store when they do not
// fit there; the time as logged only when the time fields cannot give it.
// The protocol and the referrer are copied as the one stretch of the line
// they open and close, mostly in whole blocks; the rest follow it.
inline void keep_extra_texts(const line_span& line, const extra_spans& where,
                             std::string_view forwarded, log_entry& entry) {
    // Held apart from the record, which the writes below could alias.
    const extra_spans spans = where;
    const std::size_t time_length =
        spans.time_written_again ? 0 : static_cast<std::size_t>(spans.time_end - spans.time_begin);
    const auto tail = static_cast<std::size_t>(spans.referrer_end - spans.protocol_begin);
    const std::size_t total = tail + static_cast<std::size_t>(spans.user_end - spans.user_begin) +
                              forwarded.size() + time_length;
    if (!spans.time_written_again) entry.marks |= ENTRY_LOCAL_TIME_KEPT;
    if (total >= sizeof entry.extra_texts) {
        const std::string_view texts[] = {text_between(spans.user_begin, spans.user_end),
                                          text_between(spans.protocol_begin, spans.protocol_end),
                                          text_between(spans.referrer_begin, spans.referrer_end),
                                          forwarded,
                                          text_between(spans.time_begin, spans.time_end)};
        keep_extra_texts_beside(texts, spans.time_written_again ? 4 : 5, entry);
        return;
    }
    // The stretch is shorter than the field, so the field's width copied
    // from it in whole blocks holds it, where the line has as many bytes.
    if (static_cast<std::size_t>(line.end - spans.protocol_begin) >= EXTRA_TEXTS_SIZE - 1) {
        for (std::size_t k = 0; k < EXTRA_BLOCK_COUNT; ++k) {
            const std::size_t at = std::min(k * BLOCK_BYTES, EXTRA_TEXTS_SIZE - BLOCK_BYTES);
            const byte_block block = load_block(spans.protocol_begin + at);
            std::memcpy(entry.extra_texts + at, &block, BLOCK_BYTES);
        }
    } else {
        copy_text(entry.extra_texts, spans.protocol_begin, spans.referrer_end);
    }
    place_extra_text(entry, EXTRA_PROTOCOL, 0,
                     static_cast<std::size_t>(spans.protocol_end - spans.protocol_begin));
    place_extra_text(entry, EXTRA_REFERRER,
                     static_cast<std::size_t>(spans.referrer_begin - spans.protocol_begin),
                     static_cast<std::size_t>(spans.referrer_end - spans.referrer_begin));
    std::size_t at =
        put_extra_text(entry, EXTRA_REMOTE_USER, tail, spans.user_begin, spans.user_end);
    at = put_extra_text(entry, EXTRA_FORWARDED_FOR, at, forwarded.data(),
                        forwarded.data() + forwarded.size());
    if (!spans.time_written_again) {
        put_extra_text(entry, EXTRA_LOCAL_TIME, at, spans.time_begin, spans.time_end);
    }
}

#endif
