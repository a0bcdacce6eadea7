// The whole dialogue on arbitrary standard input: the main menu, every
// sub-menu and dialog, and the export, over a small fixed store whose
// records hold the awkward values a hostile log can give (quotes, percent
// signs, commas, control bytes, huge numbers, texts longer than their
// fields). An input whose first byte is 'L' runs over a store of 1001
// records instead, which opens the question before a large display.
//
// Exports land in a temporary directory, the working directory during a
// run, and are removed after it. The export's opens are wrapped: a file in
// a directory that would leave that one is refused as if it could not be
// created, so the fuzzer never writes anywhere else, and any other file
// opened for writing during a run counts as a fault, and so does a
// temporary name left behind. An input whose first byte (after 'L') is 'N'
// runs on a file system without unnamed files.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "console/console_input.h"
#include "filter/filter_set.h"
#include "filter/passing_set.h"
#include "ingest/log_parser.h"
#include "ingest/log_store.h"
#include "main/main_menu.h"
#include "reference_filter.h"
#include "reports/address_numbers.h"

extern "C" std::FILE* __real_fopen(const char* path, const char* mode);
extern "C" std::FILE* __wrap_fopen(const char* path, const char* mode);
extern "C" int __real_open(const char* path, int flags, ...);
extern "C" int __wrap_open(const char* path, int flags, ...);

namespace {

constexpr const char* LINES[] = {
    "192.0.2.10 - - [10/Oct/2023:13:55:36 +0200] \"GET /index.html HTTP/1.1\" 200 2326 \"-\" "
    "\"Mozilla/5.0 (X11; Linux x86_64)\"\n",
    "198.51.100.7 - - [10/Oct/2023:13:56:00 -0500] \"POST /wp-login.php HTTP/1.1\" 404 0 "
    "\"http://example.com/\" \"curl/8.0\"\n",
    "203.0.113.5\"%s%n - - [01/Jan/2024:00:30:00 +0100] \"\\x16\\x03\\x01\" 400 157 \"-\" \"-\"\n",
    "10.0.0.1 - a b [c] [31/Dec/2023:23:59:59 +0000] \"get /.git/config?a=1,b=2 HTTP/1.0\" 500 "
    "12 \"-\" \"%n%n%s%s%x\"\n",
    "10.0.0.10 - - [05/Mar/2024:07:08:09 +0000] \"HEAD / HTTP/1.1\" 301 2147483647999 \"-\" "
    "\"Googlebot/2.1 (+http://www.example.com/bot.html)\"\n",
    "192.0.2.10 - - [05/Mar/2024:07:08:10 +0000] \"MKCALENDAR /cal HTTP/1.1\" 429 5 \"-\" \"\"\n",
    "2001:db8::1 - - [99/Foo/99999:25:61:61 +9959] \"GET /%25s%25n%s HTTP/1.1\" 503 7 \"-\" "
    "\"UPTIME-Robot, bot\"\n",
    "192.0.2.11 - - [10/Oct/2023] \"-\" 0 0 \"-\" \"unterminated user agent\n",
    "192.0.2.12 - - [29/Feb/2024:12:00:00 -1200] \"GET /a\\tb\\x01\\xff\\xc3\\xa4 HTTP/1.1\" 200 "
    "1 \"-\" \"\xc3\xa4\xff\x01\t agent\"\n",
    "192.0.2.13 - - [10/Oct/2023:13:55:36 +0200] \"DELETE /api/items/7 HTTP/2.0\" 204 0 \"-\" "
    "\"python-requests/2.31\"\n",
    "192.0.2.14 - - [11/Oct/2023:00:00:00 +0200] \"PUT /upload HTTP/1.1\" 201 99 \"-\" "
    "\"Mozilla/5.0\"\n",
};
// Two lines whose texts outgrow their fields: a 2000-byte path that ends in
// the probed file, a 600-byte user agent with bytes that steer a terminal.
const std::string LONG_LINES[] = {
    "192.0.2.15 - - [12/Oct/2023:08:00:00 +0000] \"GET /" + std::string(1988, 'A') +
        "/etc/passwd HTTP/1.1\" 404 153 \"-\" \"curl/8.0\"\n",
    "192.0.2.16 - - [12/Oct/2023:08:00:01 +0000] \"GET /x HTTP/1.1\" 200 1 \"-\" \"" +
        std::string(580, 'M') + "\x1b[2J\xe2\x80\xae Googlebot/2.1\"\n",
};
constexpr int32_t SMALL_STORE = static_cast<int32_t>(std::size(LINES) + std::size(LONG_LINES));
constexpr int32_t LARGE_STORE = 1001;
constexpr char LARGE_SELECTOR = 'L';
constexpr char NO_UNNAMED_SELECTOR = 'N';

std::vector<log_entry> small_records;
std::vector<log_entry> large_records;
std::string sandbox;
int home_directory = -1;
// Set while the dialogue runs: any file opened for writing then must be an
// export, "<typed name>.csv".
bool in_dialogue = false;
bool wrote_other_file = false;
bool unnamed_files_refused = false;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

// The records of the lines above over and over; the long texts are kept
// once, for the whole run.
std::vector<log_entry> build_records(int32_t count) {
    std::vector<std::string> lines(std::begin(LINES), std::end(LINES));
    lines.insert(lines.end(), std::begin(LONG_LINES), std::end(LONG_LINES));
    std::vector<log_entry> records(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        log_entry& entry = records[static_cast<std::size_t>(i)];
        std::memset(&entry, 0, sizeof entry);
        const std::string& line = lines[static_cast<std::size_t>(i) % lines.size()];
        require(parse_log_line(line.c_str(), "fuzz/access.log", entry) == line_fault::none);
        std::strcpy(entry.parsing_timestamp, "2024-01-02 03:04:05");
    }
    return records;
}

bool ends_with(const char* text, const char* suffix) {
    std::size_t length = std::strlen(text);
    std::size_t suffix_length = std::strlen(suffix);
    return length >= suffix_length && std::strcmp(text + length - suffix_length, suffix) == 0;
}

// A relative path none of whose parts is "..".
bool stays_inside(const char* path) {
    if (path[0] == '/') return false;
    for (const char* part = path; *part != '\0';) {
        const char* end = std::strchr(part, '/');
        std::size_t length =
            end != nullptr ? static_cast<std::size_t>(end - part) : std::strlen(part);
        if (length == 2 && part[0] == '.' && part[1] == '.') return false;
        if (end == nullptr) break;
        part = end + 1;
    }
    return true;
}

// Removes the exports of a run; anything else in the directory, a
// temporary name of the export above all, is a fault.
void remove_exports() {
    DIR* directory = opendir(".");
    require(directory != nullptr);
    std::vector<std::string> names;
    while (const dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
        // A temporary name ends in digits.
        require(ends_with(name, ".csv"));
        names.emplace_back(name);
    }
    closedir(directory);
    for (const std::string& name : names) unlink(name.c_str());
}

void remove_sandbox() {
    if (sandbox.empty()) return;
    if (chdir(sandbox.c_str()) == 0) remove_exports();
    if (home_directory >= 0 && fchdir(home_directory) != 0) return;
    rmdir(sandbox.c_str());
}

std::FILE* open_input(const uint8_t* data, std::size_t size) {
    if (size == 0) return __real_fopen("/dev/null", "r");
    return fmemopen(const_cast<uint8_t*>(data), size, "r");
}

}  // namespace

// The export writes through open() alone.
extern "C" std::FILE* __wrap_fopen(const char* path, const char* mode) {
    bool writes = mode[0] == 'w' || mode[0] == 'a' || std::strchr(mode, '+') != nullptr;
    if (in_dialogue && writes) wrote_other_file = true;
    return __real_fopen(path, mode);
}

// The export's new file: unnamed in the directory of its name, or created
// under a hidden name there.
extern "C" int __wrap_open(const char* path, int flags, ...) {
    mode_t mode = 0;
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if ((flags & O_CREAT) != 0 || unnamed) {
        va_list arguments;
        va_start(arguments, flags);
        mode = static_cast<mode_t>(va_arg(arguments, int));
        va_end(arguments);
    }
    if (in_dialogue && (flags & O_ACCMODE) != O_RDONLY) {
        if (!stays_inside(path)) {
            errno = EACCES;
            return -1;
        }
        if (unnamed && unnamed_files_refused) {
            errno = EOPNOTSUPP;
            return -1;
        }
        const char* slash = std::strrchr(path, '/');
        const char* base = slash != nullptr ? slash + 1 : path;
        const bool hidden_export =
            (flags & O_EXCL) != 0 && base[0] == '.' && std::strstr(base, ".csv.") != nullptr;
        if (!unnamed && !hidden_export) wrote_other_file = true;
    }
    return __real_open(path, flags, mode);
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
    char name[] = "/tmp/veldrask-dialogue-XXXXXX";
    if (mkdtemp(name) == nullptr) std::abort();
    sandbox = name;
    home_directory = open(".", O_RDONLY | O_DIRECTORY);
    if (home_directory < 0) std::abort();
    std::atexit(remove_sandbox);
    small_records = build_records(SMALL_STORE);
    large_records = build_records(LARGE_STORE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    std::vector<log_entry>* records = &small_records;
    if (size > 0 && data[0] == LARGE_SELECTOR) {
        records = &large_records;
        ++data;
        --size;
    }
    unnamed_files_refused = size > 0 && data[0] == NO_UNNAMED_SELECTOR;
    if (unnamed_files_refused) {
        ++data;
        --size;
    }
    // A private copy, so that a stray write into the store shows below.
    std::vector<log_entry> store = *records;
    all_entries = store.data();
    max_entries = static_cast<int32_t>(store.size());
    total_entries = max_entries;
    number_all_addresses();
    // What the dialogue must leave as it found it.
    const std::vector<log_entry> numbered = store;
    reset_filters();

    std::FILE* input = open_input(data, size);
    require(input != nullptr);
    require(chdir(sandbox.c_str()) == 0);
    set_console_input(input);
    in_dialogue = true;
    run_main_loop();
    in_dialogue = false;
    set_console_input(stdin);
    std::fclose(input);
    remove_exports();
    require(fchdir(home_directory) == 0);

    require(!wrote_other_file);
    // Whatever filters the dialogue left, the evaluation agrees with its
    // plain reference on every distinct record (the large store repeats
    // the small one).
    const int32_t compared = std::min(total_entries, 2 * SMALL_STORE);
    std::vector<int32_t> passing(static_cast<std::size_t>(compared));
    const int32_t found = collect_filtered_entries(0, compared, passing.data());
    int32_t expected = 0;
    for (int32_t i = 0; i < compared; ++i) {
        if (!reference::passes(all_entries[i])) continue;
        require(expected < found && passing[static_cast<std::size_t>(expected)] == i);
        ++expected;
    }
    require(expected == found);
    require(std::memcmp(store.data(), numbered.data(), store.size() * sizeof(log_entry)) == 0);
    all_entries = nullptr;
    max_entries = 0;
    total_entries = 0;
    return 0;
}
