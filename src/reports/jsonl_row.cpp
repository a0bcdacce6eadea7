// The objects of the JSON Lines export, put together byte by byte.
#include "reports/jsonl_row.h"

#include <cstdint>
#include <string_view>

#include "ingest/long_texts.h"
#include "ingest/record_texts.h"
#include "reports/decimal_text.h"
#include "reports/json_text.h"
#include "reports/row_bytes.h"

namespace {

constexpr char ROW_START[] = "{\"message\":\"";
constexpr char ROW_DATETIME[] = "\",\"datetime\":\"";
constexpr char ROW_TIMESTAMP[] = "\",\"timestamp\":";
constexpr char ROW_FIXED_TEXTS[] =
    ",\"timestamp_desc\":\"HTTP Access Log\",\"data_type\":\"nginx:access\",\"ip_address\":\"";
constexpr char ROW_REMOTE_USER[] = "\",\"remote_user\":\"";
constexpr char ROW_METHOD[] = "\",\"method\":\"";
constexpr char ROW_URL_PATH[] = "\",\"url_path\":\"";
constexpr char ROW_PROTOCOL[] = "\",\"protocol\":\"";
constexpr char ROW_STATUS_CODE[] = "\",\"status_code\":";
constexpr char ROW_BYTES_SENT[] = ",\"bytes_sent\":";
constexpr char ROW_REFERRER[] = ",\"referrer\":\"";
constexpr char ROW_USER_AGENT[] = "\",\"user_agent\":\"";
constexpr char ROW_FORWARDED_FOR[] = "\",\"forwarded_for\":\"";
constexpr char ROW_LOCAL_TIME[] = "\",\"local_time\":\"";
constexpr char ROW_SOURCE_FILE[] = "\",\"source_file\":\"";
constexpr char ROW_LINE_NUMBER[] = "\",\"line_number\":";
constexpr char ROW_PARSING_TIMESTAMP[] = ",\"parsing_timestamp\":\"";
constexpr char ROW_END[] = "\"}\n";
constexpr char MICROSECOND_DIGITS[] = "000000";

constexpr std::size_t ROW_FIXED_BYTES =
    sizeof ROW_START + sizeof ROW_DATETIME + sizeof ROW_TIMESTAMP + sizeof ROW_FIXED_TEXTS +
    sizeof ROW_REMOTE_USER + sizeof ROW_METHOD + sizeof ROW_URL_PATH + sizeof ROW_PROTOCOL +
    sizeof ROW_STATUS_CODE + sizeof ROW_BYTES_SENT + sizeof ROW_REFERRER + sizeof ROW_USER_AGENT +
    sizeof ROW_FORWARDED_FOR + sizeof ROW_LOCAL_TIME + sizeof ROW_SOURCE_FILE +
    sizeof ROW_LINE_NUMBER + sizeof ROW_PARSING_TIMESTAMP + sizeof ROW_END;
// The message's blanks and status, the time, the numbers with the
// timestamp's six digits.
constexpr std::size_t ROW_NUMBER_BYTES = 3 + INT32_TEXT_MAX + UTC_DATETIME_TEXT_SIZE +
                                         INT32_TEXT_MAX + 3 * INT64_TEXT_MAX +
                                         sizeof MICROSECOND_DIGITS;

// A text field, readable whole.
template <std::size_t N>
char* put_json_text(char* out, const char (&field)[N]) {
    return ::put_json_text(out, field, N);
}

char* put_json_text(char* out, const text_span& text) {
    return ::put_json_text(out, reinterpret_cast<const char*>(text.bytes), text.readable);
}

char* put_json_text(char* out, std::string_view text) {
    return ::put_json_text(out, text.data(), text.size());
}

// A text among the record's extra texts (`texts`, extra_texts_of's), read
// a block at a time up to the end of them all: each ends in a zero byte.
// A text that lies elsewhere is read alone.
char* put_extra_text(char* out, std::string_view text, std::string_view texts) {
    const char* end = texts.data() + texts.size();
    if (text.data() < texts.data() || text.data() >= end) return put_json_text(out, text);
    return ::put_json_text(out, text.data(), static_cast<std::size_t>(end - text.data()));
}

// `seconds` in microseconds, written exactly whatever its size.
char* put_microseconds(char* out, int64_t seconds) {
    out = put_decimal(out, seconds);
    if (seconds == 0) return out;
    return put_fixed(out, MICROSECOND_DIGITS);
}

}  // namespace

char* jsonl_row_writer::put_row(char* out, const log_entry& entry) {
    out = put_fixed(out, ROW_START);
    // The address, method and URL of the message are written again in
    // their own fields.
    const char* ip = out;
    out = put_json_text(out, entry.ip_address);
    const char* ip_end = out;
    *out++ = ' ';
    const char* method = out;
    out = put_json_text(out, entry.method);
    const char* method_end = out;
    *out++ = ' ';
    const char* url = out;
    out = put_json_text(out, url_path_text(entry));
    const char* url_end = out;
    *out++ = ' ';
    out = put_decimal(out, entry.status_code);
    out = put_fixed(out, ROW_DATETIME);
    out = datetime_.put(out, entry.time, entry.utc_offset_minutes);
    out = put_fixed(out, ROW_TIMESTAMP);
    out = put_microseconds(out, datetime_.seconds());
    out = put_fixed(out, ROW_FIXED_TEXTS);
    out = put_again(out, ip, ip_end);
    out = put_fixed(out, ROW_REMOTE_USER);
    const std::string_view extra = extra_texts_of(entry);
    const line_texts texts = line_texts_of(entry);
    out = put_extra_text(out, texts.remote_user, extra);
    out = put_fixed(out, ROW_METHOD);
    out = put_again(out, method, method_end);
    out = put_fixed(out, ROW_URL_PATH);
    out = put_again(out, url, url_end);
    out = put_fixed(out, ROW_PROTOCOL);
    out = put_extra_text(out, texts.protocol, extra);
    out = put_fixed(out, ROW_STATUS_CODE);
    out = put_decimal(out, entry.status_code);
    out = put_fixed(out, ROW_BYTES_SENT);
    out = put_decimal(out, body_bytes_of(entry));
    out = put_fixed(out, ROW_REFERRER);
    out = put_extra_text(out, texts.referrer, extra);
    out = put_fixed(out, ROW_USER_AGENT);
    out = put_json_text(out, user_agent_text(entry));
    out = put_fixed(out, ROW_FORWARDED_FOR);
    out = put_extra_text(out, texts.forwarded_for, extra);
    out = put_fixed(out, ROW_LOCAL_TIME);
    char local_time_room[LOCAL_TIME_ROOM];
    const std::string_view local_time = local_time_text(entry, local_time_room);
    // Written again from the time fields, it holds only digits, letters
    // and "/: +-".
    if (local_time.data() == local_time_room) {
        out = put_again(out, local_time.data(), local_time.data() + local_time.size());
    } else {
        out = put_extra_text(out, local_time, extra);
    }
    out = put_fixed(out, ROW_SOURCE_FILE);
    out = put_json_text(out, entry.source_file);
    out = put_fixed(out, ROW_LINE_NUMBER);
    out = put_decimal(out, line_number_of(entry));
    out = put_fixed(out, ROW_PARSING_TIMESTAMP);
    out = put_json_text(out, entry.parsing_timestamp);
    return put_fixed(out, ROW_END);
}

// Every text at its most bytes, the URL path twice, the texts of the line
// that no view shows as kept (the time as logged at most its room), and one
// block of slack, since texts are copied a whole block at a time.
std::size_t jsonl_row_room(const log_entry& entry) {
    const bool long_texts = (entry.marks & (ENTRY_LONG_URL_PATH | ENTRY_LONG_USER_AGENT)) != 0;
    const std::size_t url = long_texts ? full_url_path(entry).size() : sizeof entry.url_path;
    const std::size_t agent = long_texts ? full_user_agent(entry).size() : sizeof entry.user_agent;
    const std::size_t text_bytes = 2 * (sizeof entry.ip_address + sizeof entry.method + url) +
                                   agent + sizeof entry.source_file +
                                   sizeof entry.parsing_timestamp + extra_texts_of(entry).size() +
                                   LOCAL_TIME_ROOM;
    return ROW_FIXED_BYTES + ROW_NUMBER_BYTES + JSON_BYTES_PER_TEXT_BYTE * text_bytes + BLOCK_BYTES;
}
