// The fields of a record that no view shows: found among its extra texts,
// and the time as logged written again from the time fields.
#include "ingest/record_texts.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "ingest/month_names.h"

namespace {

// The text at `index` among the record's extra texts: at its place in the
// record, or the index-th of those kept beside the store.
std::string_view extra_text(const log_entry& entry, extra_text_index index) {
    if ((entry.marks & ENTRY_LONG_EXTRA_TEXTS) != 0) {
        std::string_view texts = extra_texts_of(entry);
        for (std::size_t k = 0; k < index; ++k) texts.remove_prefix(texts.find('\0') + 1);
        return texts.substr(0, texts.find('\0'));
    }
    const extra_text_place place = entry.extra_places[index];
    return {entry.extra_texts + place.offset, place.length};
}

char* put_digits(char* out, int32_t value, int digits) {
    for (int k = digits - 1; k >= 0; --k) {
        out[k] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return out + digits;
}

}  // namespace

std::string_view remote_user_text(const log_entry& entry) {
    return extra_text(entry, EXTRA_REMOTE_USER);
}

std::string_view protocol_text(const log_entry& entry) {
    return extra_text(entry, EXTRA_PROTOCOL);
}

std::string_view referrer_text(const log_entry& entry) {
    return extra_text(entry, EXTRA_REFERRER);
}

std::string_view forwarded_for_text(const log_entry& entry) {
    return extra_text(entry, EXTRA_FORWARDED_FOR);
}

line_texts line_texts_of(const log_entry& entry) {
    if ((entry.marks & ENTRY_LONG_EXTRA_TEXTS) == 0) {
        const auto at = [&entry](extra_text_index index) {
            const extra_text_place place = entry.extra_places[index];
            return std::string_view(entry.extra_texts + place.offset, place.length);
        };
        return {at(EXTRA_REMOTE_USER), at(EXTRA_PROTOCOL), at(EXTRA_REFERRER),
                at(EXTRA_FORWARDED_FOR)};
    }
    // Kept beside the store: one walk over the texts, in their order.
    std::string_view texts = extra_texts_of(entry);
    std::string_view found[EXTRA_FORWARDED_FOR + 1];
    for (std::string_view& text : found) {
        text = texts.substr(0, texts.find('\0'));
        texts.remove_prefix(std::min(texts.size(), text.size() + 1));
    }
    return {found[EXTRA_REMOTE_USER], found[EXTRA_PROTOCOL], found[EXTRA_REFERRER],
            found[EXTRA_FORWARDED_FOR]};
}

// Without the mark the parser read the time as nginx writes it,
// "DD/Mon/YYYY:HH:MM:SS +hhmm" with two-digit parts and a four-digit year,
// and an offset of fewer than 60 minutes that is no "-0000".
std::string_view local_time_text(const log_entry& entry, char (&room)[LOCAL_TIME_ROOM]) {
    if ((entry.marks & ENTRY_LOCAL_TIME_KEPT) != 0) return extra_text(entry, EXTRA_LOCAL_TIME);
    const log_time& t = entry.time;
    char* out = put_digits(room, t.day, 2);
    *out++ = '/';
    std::memcpy(out, MONTH_NAMES[t.month - 1], 3);
    out += 3;
    *out++ = '/';
    out = put_digits(out, t.year, 4);
    *out++ = ':';
    out = put_digits(out, t.hour, 2);
    *out++ = ':';
    out = put_digits(out, t.minute, 2);
    *out++ = ':';
    out = put_digits(out, t.second, 2);
    *out++ = ' ';
    *out++ = entry.utc_offset_minutes < 0 ? '-' : '+';
    const int32_t minutes = std::abs(entry.utc_offset_minutes);
    out = put_digits(out, minutes / 60, 2);
    out = put_digits(out, minutes % 60, 2);
    return {room, static_cast<std::size_t>(out - room)};
}
