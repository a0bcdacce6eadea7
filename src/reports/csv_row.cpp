// The rows of the timeline CSV, put together byte by byte.
#include "reports/csv_row.h"

#include <bit>
#include <cstring>

#include "ingest/long_texts.h"
#include "ingest/record_texts.h"
#include "reports/decimal_text.h"
#include "reports/row_bytes.h"

namespace {

constexpr char ROW_AFTER_TIME[] = "\",\"HTTP Access Log\",\"";
constexpr char ROW_BETWEEN_TEXTS[] = "\",\"";
constexpr char ROW_BEFORE_NUMBERS[] = "\",";
constexpr char ROW_BEFORE_TEXT[] = ",\"";
constexpr char ROW_END[] = "\"\n";

// A text as a quoted CSV column writes it: its bytes up to the first zero
// byte or up to `readable`, every double quote twice. Whole blocks are
// copied at once up to the first quote or zero byte; a block is always
// stored whole, so `out` needs BLOCK_BYTES of room past the copy.
[[gnu::always_inline]] inline char* put_csv_text(char* out, const char* text,
                                                 std::size_t readable) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text);
    const auto stops = [](byte_block block) { return bits_of((block == 0) | (block == '"')); };
    std::size_t at = 0;
    // A stop too near the end for a whole block is left to the bytes below.
    while ((at = copy_to_stop(out, bytes, at, readable, stops)) + BLOCK_BYTES <= readable) {
        if (text[at] == '\0') return out;
        *out++ = '"';
        *out++ = '"';
        ++at;
    }
    for (; at < readable && text[at] != '\0'; ++at) {
        if (text[at] == '"') *out++ = '"';
        *out++ = text[at];
    }
    return out;
}

// A text field, readable whole.
template <std::size_t N>
char* put_csv_text(char* out, const char (&field)[N]) {
    return put_csv_text(out, field, N);
}

// The whole URL path or user agent of a record.
char* put_csv_text(char* out, const text_span& text) {
    return put_csv_text(out, reinterpret_cast<const char*>(text.bytes), text.readable);
}

}  // namespace

char* csv_row_writer::put_row(char* out, const log_entry& entry) {
    *out++ = '"';
    out = datetime_.put(out, entry.time, entry.utc_offset_minutes);
    out = put_fixed(out, ROW_AFTER_TIME);
    // The message repeats address, method and URL as written here.
    const char* ip = out;
    out = put_csv_text(out, entry.ip_address);
    const char* ip_end = out;
    out = put_fixed(out, ROW_BETWEEN_TEXTS);
    const char* method = out;
    out = put_csv_text(out, entry.method);
    const char* method_end = out;
    out = put_fixed(out, ROW_BETWEEN_TEXTS);
    const char* url = out;
    out = put_csv_text(out, url_path_text(entry));
    const char* url_end = out;
    out = put_fixed(out, ROW_BEFORE_NUMBERS);
    out = put_decimal(out, entry.status_code);
    *out++ = ',';
    out = put_decimal(out, body_bytes_of(entry));
    out = put_fixed(out, ROW_BEFORE_TEXT);
    out = put_csv_text(out, user_agent_text(entry));
    out = put_fixed(out, ROW_BETWEEN_TEXTS);
    out = put_csv_text(out, entry.source_file);
    out = put_fixed(out, ROW_BETWEEN_TEXTS);
    out = put_csv_text(out, entry.parsing_timestamp);
    out = put_fixed(out, ROW_BETWEEN_TEXTS);
    out = put_again(out, ip, ip_end);
    *out++ = ' ';
    out = put_again(out, method, method_end);
    *out++ = ' ';
    out = put_again(out, url, url_end);
    *out++ = ' ';
    out = put_decimal(out, entry.status_code);
    return put_fixed(out, ROW_END);
}

std::size_t csv_row_room(const log_entry& entry) {
    if ((entry.marks & (ENTRY_LONG_URL_PATH | ENTRY_LONG_USER_AGENT)) == 0) {
        return CSV_ROW_CAPACITY;
    }
    // The path is written twice, in its column and in the message.
    return CSV_ROW_CAPACITY + 2 * (2 * full_url_path(entry).size()) +
           2 * full_user_agent(entry).size();
}
