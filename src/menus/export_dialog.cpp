// The export dialogs: the first answer of a line as the name, with ".csv"
// or ".jsonl" appended, handed to the timeline export.
#include "menus/export_dialog.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "console/console_input.h"
#include "reports/csv_export.h"

namespace {

constexpr char MSG_PROMPT[] = "Dateiname für Timesketch-Export eingeben (ohne .csv): ";
constexpr char MSG_JSONL_PROMPT[] = "Dateiname für JSON-Lines-Export eingeben (ohne .jsonl): ";
constexpr char MSG_NO_NAME[] = "FEHLER: Ungültiger Dateiname!";
constexpr char FILE_SUFFIX[] = ".csv";
constexpr char JSONL_FILE_SUFFIX[] = ".jsonl";

constexpr std::size_t NAME_TOKEN_SIZE = 91;  // a token of at most 90 bytes
constexpr std::size_t FILE_NAME_SIZE = NAME_TOKEN_SIZE + sizeof JSONL_FILE_SUFFIX - 1;

// Reads the name (the rest of its line dropped) and appends `suffix`, also
// to a name that already ends in it. False for an empty quoted name.
template <std::size_t N>
bool read_file_name(char (&name)[FILE_NAME_SIZE], const char (&suffix)[N]) {
    static_assert(NAME_TOKEN_SIZE + N - 1 <= FILE_NAME_SIZE);
    if (!read_token(name, NAME_TOKEN_SIZE)) return false;
    clear_input_buffer();
    std::memcpy(name + std::strlen(name), suffix, N);
    return true;
}

// Asks with `prompt`, then writes the export in `format` to the name with
// `suffix`.
template <std::size_t N>
void export_as(const char* prompt, const char (&suffix)[N], export_format format) {
    std::fputs(prompt, stdout);
    char name[FILE_NAME_SIZE];
    if (!read_file_name(name, suffix)) {
        std::puts(MSG_NO_NAME);
        return;
    }

    timeline_export file(format);
    // A refused name, a missing directory or no permission: nothing is
    // touched.
    if (!file.open(name)) return;
    file.add_passing_entries();
    file.finish();
}

}  // namespace

void export_filtered_entries() {
    export_as(MSG_PROMPT, FILE_SUFFIX, export_format::csv);
}

void export_all_fields() {
    export_as(MSG_JSONL_PROMPT, JSONL_FILE_SUFFIX, export_format::jsonl);
}
