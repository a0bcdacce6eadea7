// The line parser on arbitrary bytes: it must never read or write outside
// the line and the record, whatever it accepts must keep the record's
// invariants, and both of its entry points (a zero-terminated text, and a
// text of known length that may hold zero bytes) must agree with the plain
// reference parser on the fault, on every field, on the whole URL path and
// user agent kept beside the store, on the mark of an invalid time, on the
// true body bytes and on the texts kept for the export of every field.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "ingest/log_parser.h"
#include "ingest/long_texts.h"
#include "reference_parser.h"

namespace {

// Longer than the record keeps, so that its cut is checked too.
const std::string SOURCE_PATH = "/var/log/nginx/" + std::string(280, 'n') + ".log";

bool terminated(const char* field, std::size_t size) {
    return std::memchr(field, '\0', size) != nullptr;
}

bool is_letters(const char* text) {
    if (*text == '\0') return false;
    for (; *text != '\0'; ++text) {
        if (!((*text >= 'A' && *text <= 'Z') || (*text >= 'a' && *text <= 'z'))) return false;
    }
    return true;
}

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void check_accepted(const log_entry& entry) {
    require(terminated(entry.ip_address, sizeof entry.ip_address));
    require(terminated(entry.method, sizeof entry.method));
    require(terminated(entry.url_path, sizeof entry.url_path));
    require(terminated(entry.user_agent, sizeof entry.user_agent));
    require(terminated(entry.source_file, sizeof entry.source_file));
    require(terminated(entry.parsing_timestamp, sizeof entry.parsing_timestamp));
    require(std::strchr(entry.ip_address, ' ') == nullptr);
    bool atypical = std::strcmp(entry.method, "ATYPICAL") == 0;
    require(atypical || is_letters(entry.method));
    // Both texts end at the first double quote; a method's target also at a blank.
    require(std::strchr(entry.url_path, '"') == nullptr);
    require(atypical || std::strchr(entry.url_path, ' ') == nullptr);
    require(std::strchr(entry.user_agent, '"') == nullptr);
    require(SOURCE_PATH.compare(0, 255, entry.source_file) == 0);
    require(entry.status_code >= 0 && entry.bytes_sent >= 0 && entry.body_bytes.get() >= 0);
    require(entry.time.month >= 1 && entry.time.month <= 12);
    require(entry.time.day >= 0 && entry.time.year >= 0 && entry.time.hour >= 0 &&
            entry.time.minute >= 0 && entry.time.second >= 0);
    // Four digits HHMM, neither part range-checked: at most 99 * 60 + 99.
    require(entry.utc_offset_minutes >= -6039 && entry.utc_offset_minutes <= 6039);
    // The whole texts begin with what the fields hold and are longer only
    // when the fields are full.
    const std::string_view url = full_url_path(entry);
    const std::string_view agent = full_user_agent(entry);
    require(url.substr(0, sizeof entry.url_path - 1) == entry.url_path);
    require(agent.substr(0, sizeof entry.user_agent - 1) == entry.user_agent);
    require(url.size() < sizeof entry.url_path || std::strlen(entry.url_path) == 1023);
    require(agent.size() < sizeof entry.user_agent || std::strlen(entry.user_agent) == 255);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    // Exactly as long as the line and its terminator, so any read past the
    // end is caught.
    std::unique_ptr<char[]> line(new char[size + 1]);
    if (size > 0) std::memcpy(line.get(), data, size);
    line[size] = '\0';

    const reference::parsed_line want = reference::parse(line.get(), SOURCE_PATH.c_str());
    log_entry entry;
    std::memset(&entry, 0x5a, sizeof entry);
    line_fault fault = parse_log_line(line.get(), SOURCE_PATH.c_str(), entry);
    require(reference::agrees(want, fault, entry));
    if (fault == line_fault::none) check_accepted(entry);

    // Read with its length, a leading run of zero bytes, blanks and tabs is
    // passed over.
    const reference::parsed_line measured_want =
        reference::parse(line.get(), size, SOURCE_PATH.c_str());
    log_entry measured;
    std::memset(&measured, 0xa5, sizeof measured);
    fault = parse_log_line(line.get(), size, SOURCE_PATH.c_str(), measured);
    require(reference::agrees(measured_want, fault, measured));
    if (fault == line_fault::none) check_accepted(measured);
    release_long_texts();
    return 0;
}
