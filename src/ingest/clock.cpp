#include "ingest/clock.h"

#include <cstring>
#include <ctime>

namespace {

constexpr char UNKNOWN_TIME[] = "UNKNOWN";

// The last second formatted and its text; loading formats a new text only
// when the wall clock has moved on.
struct formatted_second {
    std::time_t second = -1;
    char text[32] = "";
    std::size_t length = 0;
};

formatted_second cache;

void format_local_time(std::time_t now, char* text, std::size_t size) {
    std::tm local;
    if (now == static_cast<std::time_t>(-1) || localtime_r(&now, &local) == nullptr ||
        std::strftime(text, size, "%Y-%m-%d %H:%M:%S", &local) == 0) {
        std::strncpy(text, UNKNOWN_TIME, size - 1);
        text[size - 1] = '\0';
    }
}

}  // namespace

void get_current_timestamp(char* dest, std::size_t size) {
    std::time_t now = std::time(nullptr);
    if (now != cache.second || now == static_cast<std::time_t>(-1)) {
        format_local_time(now, cache.text, sizeof cache.text);
        cache.second = now;
        cache.length = std::strlen(cache.text);
    }
    // A record's field is as large as the cached text: one copy of fixed size.
    if (size == sizeof cache.text) {
        std::memcpy(dest, cache.text, sizeof cache.text);
        return;
    }
    std::size_t length = cache.length;
    if (length > size - 1) length = size - 1;
    std::memcpy(dest, cache.text, length);
    dest[length] = '\0';
}
