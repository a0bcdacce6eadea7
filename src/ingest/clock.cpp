#include "ingest/clock.h"

#include <cstring>
#include <ctime>

#include "ingest/text_field.h"

namespace {

constexpr char UNKNOWN_TIME[] = "UNKNOWN";

// A second of wall clock and its text, zero bytes after the text.
struct formatted_second {
    std::time_t second = -1;
    char text[TIMESTAMP_SIZE] = "";
};

// The last second formatted; loading formats a new text only when the wall
// clock has moved on. One per thread, as the load parses on several.
thread_local formatted_second cache;

// The text of `now` on the local clock, or UNKNOWN_TIME when there is none.
formatted_second format_local_time(std::time_t now) {
    formatted_second formatted{now};
    std::tm local;
    if (now != static_cast<std::time_t>(-1) && localtime_r(&now, &local) != nullptr &&
        std::strftime(formatted.text, sizeof formatted.text, "%Y-%m-%d %H:%M:%S", &local) != 0) {
        return formatted;
    }
    formatted_second unknown{now};  // a failed strftime may have left bytes behind
    copy_to_field(unknown.text, UNKNOWN_TIME);
    return unknown;
}

}  // namespace

void get_current_timestamp(char (&dest)[TIMESTAMP_SIZE]) {
    std::time_t now = std::time(nullptr);
    if (now != cache.second || now == static_cast<std::time_t>(-1)) cache = format_local_time(now);
    std::memcpy(dest, cache.text, sizeof dest);
}
