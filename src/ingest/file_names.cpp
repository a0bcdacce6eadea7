// The name rule of a directory's access logs.
#include "ingest/file_names.h"

#include <cstddef>
#include <cstring>
#include <string>

namespace {

constexpr std::size_t DATE_DIGITS = 8;
constexpr char GZ_ENDING[] = ".gz";

bool all_digits(const char* text) {
    for (; *text != '\0'; ++text) {
        if (*text < '0' || *text > '9') return false;
    }
    return true;
}

// Whether what follows a ".log" in a name makes it an access log: nothing,
// "." and digits only, or "-" and exactly eight digits (a rotation named by
// its date, as logrotate's dateext writes it).
bool log_ending_matches(const char* rest) {
    if (*rest == '\0') return true;
    if (*rest == '.') return rest[1] != '\0' && all_digits(rest + 1);
    if (*rest == '-') return std::strlen(rest + 1) == DATE_DIGITS && all_digits(rest + 1);
    return false;
}

}  // namespace

int is_log_file(const char* name) {
    for (const char* log = std::strstr(name, ".log"); log != nullptr;
         log = std::strstr(log + 1, ".log")) {
        if (log_ending_matches(log + 4)) return 1;
    }
    return 0;
}

int is_gzip_log_file(const char* name) {
    const std::size_t length = std::strlen(name);
    if (length < sizeof GZ_ENDING - 1) return 0;
    const std::size_t rest = length - (sizeof GZ_ENDING - 1);
    if (std::strcmp(name + rest, GZ_ENDING) != 0) return 0;
    return is_log_file(std::string(name, rest).c_str());
}
