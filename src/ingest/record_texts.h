// The texts of a record as the block-wise readers take them (the search,
// the export's copy, the ranking's tally): where a text starts, how long it
// is, and how many bytes may be loaded from there, so that a reader may
// load a whole block past the text's end without leaving the memory it
// lies in. The URL path and the user agent are taken whole, also when they
// outgrew their fields. Below them, the accessors of the fields that only
// the export of every field reads.
#ifndef VELDRASK_INGEST_RECORD_TEXTS_H
#define VELDRASK_INGEST_RECORD_TEXTS_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ingest/byte_block.h"
#include "ingest/log_entry.h"
#include "ingest/long_texts.h"

// The bytes of a text (none of them zero), and how many bytes from `bytes`
// on may be loaded: a record field may be read whole, past its terminator.
struct text_span {
    const unsigned char* bytes;
    std::size_t length;
    std::size_t readable;
};

// A record field: its bytes up to its terminator, and the whole field
// readable, nothing past its end.
template <std::size_t N>
text_span field_text(const char (&field)[N]) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(field);
    std::size_t i = 0;
    for (; i + BLOCK_BYTES <= N; i += BLOCK_BYTES) {
        const uint32_t ends = bits_of(load_block(bytes + i) == 0);
        if (ends != 0) return {bytes, i + static_cast<std::size_t>(std::countr_zero(ends)), N};
    }
    while (i < N && bytes[i] != 0) ++i;
    return {bytes, i, N};
}

// A record's text field `Field` as a block-wise reader takes it: the field,
// readable whole; or, when the text outgrew the field (the record carries
// `Mark`), the whole text that `whole` gives, nothing past it readable.
// Such a text fills its field, since it holds no zero byte, so the marks
// are read only for a full field. Kept inline: the filter walk reads every
// record's text through it.
template <auto Field, uint32_t Mark, std::string_view (*whole)(const log_entry&)>
[[gnu::always_inline]] inline text_span whole_text(const log_entry& entry) {
    const text_span in_field = field_text(entry.*Field);
    if (in_field.length < sizeof(entry.*Field) - 1 || (entry.marks & Mark) == 0) return in_field;
    const std::string_view text = whole(entry);
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size(), text.size()};
}

// The whole URL path and the whole user agent of a record.
inline text_span url_path_text(const log_entry& entry) {
    return whole_text<&log_entry::url_path, ENTRY_LONG_URL_PATH, full_url_path>(entry);
}
inline text_span user_agent_text(const log_entry& entry) {
    return whole_text<&log_entry::user_agent, ENTRY_LONG_USER_AGENT, full_user_agent>(entry);
}

// ---- The fields no view shows, for the export of every field ----

// The remote user as logged, from its start after the ident placeholder to
// the blank before the time ("-" as nginx writes it; empty when the time
// opens first).
std::string_view remote_user_text(const log_entry& entry);

// The rest of the request after the URL path and its blanks, e.g.
// "HTTP/1.1"; empty for an ATYPICAL request.
std::string_view protocol_text(const log_entry& entry);

// The text between the referrer's quotes (to the line's end when unclosed).
std::string_view referrer_text(const log_entry& entry);

// The text of a third quoted field after the user agent's closing quote and
// blanks, to its next quote or the line's end, as nginx's packaged format
// writes $http_x_forwarded_for; "-" when the line has none.
std::string_view forwarded_for_text(const log_entry& entry);

// The four texts above at once, found in one walk over the extra texts.
struct line_texts {
    std::string_view remote_user;
    std::string_view protocol;
    std::string_view referrer;
    std::string_view forwarded_for;
};
line_texts line_texts_of(const log_entry& entry);

// Room for the time as logged when it is written again from the record.
inline constexpr std::size_t LOCAL_TIME_ROOM = 32;

// The time as logged, after the '[' up to the first ']' after it (or the
// line's end): written again into `room` from the time and the offset where
// that gives it byte for byte, else the kept text. Valid while `room` and
// the store are.
std::string_view local_time_text(const log_entry& entry, char (&room)[LOCAL_TIME_ROOM]);

// The line's physical number in its file, from 1, as "Fundstelle" counts.
inline int64_t line_number_of(const log_entry& entry) {
    return entry.line_number.get();
}

// The body bytes as logged, held at the largest 64-bit value (then the
// record carries ENTRY_BODY_BYTES_CLAMPED).
inline int64_t body_bytes_of(const log_entry& entry) {
    return entry.body_bytes.get();
}

#endif
