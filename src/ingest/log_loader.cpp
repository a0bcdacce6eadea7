#include "ingest/log_loader.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "ingest/line_reader.h"
#include "ingest/load_progress.h"
#include "ingest/log_parser.h"
#include "ingest/log_store.h"

namespace {

constexpr char MSG_DIRECTORY[] = "Verzeichnis erkannt: %s\n";
constexpr char MSG_SEARCHING[] = "Suche nach .log Dateien...";
constexpr char MSG_DIRECTORY_FAILED[] = "FEHLER: Kann Verzeichnis '%s' nicht öffnen!\n";
constexpr char MSG_GZ_SKIPPED[] =
    "INFO: .gz Datei '%s' übersprungen (nicht unterstützt in dieser Version)\n";
constexpr char MSG_GZ_TIP[] = "      Tipp: Dekomprimieren Sie mit 'gunzip %s'\n";
constexpr char MSG_NO_LOG_FILES[] = "Keine .log Dateien im Verzeichnis gefunden.";
constexpr char MSG_NO_LOG_FILES_TIP[] =
    "Tipp: Für .gz Dateien verwenden Sie 'gunzip *.gz' zum Dekomprimieren";
constexpr char MSG_FILES_PROCESSED[] = "Insgesamt %d .log Dateien verarbeitet.\n";
constexpr char MSG_SINGLE_FILE[] = "Einzelne Datei erkannt: %s\n";
constexpr char MSG_GZ_REFUSED[] = "FEHLER: .gz Dateien werden in dieser Version nicht unterstützt!";
constexpr char MSG_GZ_SOLUTION[] = "Lösung: Dekomprimieren Sie die Datei zuerst:";
constexpr char MSG_GZ_GUNZIP[] = "  gunzip %s\n";
constexpr char MSG_GZ_THEN[] = "  Dann: %s %.*s\n";
constexpr char MSG_OPEN_FAILED[] = "ERROR: Kann Datei '%s' nicht öffnen!\n";
constexpr char MSG_LOADING[] = "Lade Datei: %s\n";
constexpr char MSG_FILE_COUNT[] = "  -> %d Einträge aus dieser Datei geladen.\n";
constexpr char MSG_READ_FAILED[] = "ERROR: Lesefehler in Datei '%s'!\n";
constexpr char MSG_TOTAL[] = "Erfolgreich %d Einträge insgesamt geladen.\n";
constexpr char MSG_MEMORY[] = "Aktueller Speicherverbrauch: %lu Bytes für %d Einträge\n";

constexpr std::size_t JOINED_PATH_SIZE = 512;

bool contains_gz(const char* text) { return std::strstr(text, ".gz") != nullptr; }

bool is_dot_entry(const char* name) {
    return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0;
}

void report_skipped_gz(const char* name) {
    std::printf(MSG_GZ_SKIPPED, name);
    std::printf(MSG_GZ_TIP, name);
}

// Every matching entry of the directory, in listing order. Returns false
// when the directory cannot be opened.
bool load_directory(const char* path) {
    std::printf(MSG_DIRECTORY, path);
    std::puts(MSG_SEARCHING);
    DIR* directory = opendir(path);
    if (directory == nullptr) {
        std::printf(MSG_DIRECTORY_FAILED, path);
        return false;
    }
    int32_t files_handed_on = 0;
    while (const dirent* entry = readdir(directory)) {
        const char* name = entry->d_name;
        if (is_dot_entry(name)) continue;
        if (is_log_file(name)) {
            char joined[JOINED_PATH_SIZE];
            // A longer path is cut to the buffer, as the records keep it.
            if (std::snprintf(joined, sizeof joined, "%s/%s", path, name) < 0) joined[0] = '\0';
            load_regular_file(joined);
            ++files_handed_on;
        } else if (contains_gz(name)) {
            report_skipped_gz(name);
        }
    }
    closedir(directory);
    if (files_handed_on == 0) {
        std::puts(MSG_NO_LOG_FILES);
        std::puts(MSG_NO_LOG_FILES_TIP);
    } else {
        std::printf(MSG_FILES_PROCESSED, files_handed_on);
    }
    return true;
}

// One named file whatever its name, unless it is compressed. Returns false
// when the file was refused.
bool load_single_file(const char* path) {
    std::printf(MSG_SINGLE_FILE, path);
    if (contains_gz(path)) {
        std::puts(MSG_GZ_REFUSED);
        std::puts(MSG_GZ_SOLUTION);
        std::printf(MSG_GZ_GUNZIP, path);
        std::printf(MSG_GZ_THEN, "PROGRAMM", static_cast<int>(std::strlen(path) - 3), path);
        return false;
    }
    load_regular_file(path);
    return true;
}

}  // namespace

int is_directory(const char* path) {
    struct stat status;
    return stat(path, &status) == 0 && S_ISDIR(status.st_mode) ? 1 : 0;
}

int is_log_file(const char* name) {
    const char* log = std::strstr(name, ".log");
    if (log == nullptr) return 0;
    const char* rest = log + 4;
    if (*rest == '\0') return 1;
    if (*rest != '.' || rest[1] == '\0') return 0;
    for (const char* p = rest + 1; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return 0;
    }
    return 1;
}

void load_regular_file(const char* path) {
    std::FILE* file = std::fopen(path, "r");
    if (file == nullptr) {
        std::printf(MSG_OPEN_FAILED, path);
        return;
    }
    std::printf(MSG_LOADING, path);
    int32_t lines_of_file = 0;
    line_reader reader(file);
    load_progress progress(file);
    while (const char* line = reader.next_line()) {
        mem_expand_dynamically();
        if (parse_simple_log_line(line, reader.line_length(), total_entries, path)) {
            ++total_entries;
            ++lines_of_file;
        }
        progress.update(reader.bytes_read(), lines_of_file);
    }
    progress.finish();
    bool failed = reader.failed();
    std::fclose(file);
    std::printf(MSG_FILE_COUNT, lines_of_file);
    if (failed) std::printf(MSG_READ_FAILED, path);
}

void load_log_file(const char* path) {
    total_entries = 0;
    bool loaded = is_directory(path) ? load_directory(path) : load_single_file(path);
    end_store_fill();
    if (!loaded) return;
    std::printf(MSG_TOTAL, total_entries);
    std::printf(MSG_MEMORY, static_cast<unsigned long>(store_bytes(max_entries)), max_entries);
}
