// The export dialog: the first answer of a line as the name, with ".csv"
// appended, handed to the timeline export.
#include "menus/export_dialog.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "console/console_input.h"
#include "reports/csv_export.h"

namespace {

constexpr char MSG_PROMPT[] = "Dateiname für Timesketch-Export eingeben (ohne .csv): ";
constexpr char MSG_NO_NAME[] = "FEHLER: Ungültiger Dateiname!";
constexpr char FILE_SUFFIX[] = ".csv";

constexpr std::size_t NAME_TOKEN_SIZE = 91;  // a token of at most 90 bytes
constexpr std::size_t FILE_NAME_SIZE = NAME_TOKEN_SIZE + sizeof FILE_SUFFIX - 1;

// Reads the name (the rest of its line dropped) and appends the suffix,
// also to a name that already ends in it. False for an empty quoted name.
bool read_file_name(char (&name)[FILE_NAME_SIZE]) {
    if (!read_token(name, NAME_TOKEN_SIZE)) return false;
    clear_input_buffer();
    std::memcpy(name + std::strlen(name), FILE_SUFFIX, sizeof FILE_SUFFIX);
    return true;
}

}  // namespace

void export_filtered_entries() {
    std::fputs(MSG_PROMPT, stdout);
    char name[FILE_NAME_SIZE];
    if (!read_file_name(name)) {
        std::puts(MSG_NO_NAME);
        return;
    }

    timeline_export file;
    // A refused name, a missing directory or no permission: nothing is
    // touched.
    if (!file.open(name)) return;
    file.add_passing_entries();
    file.finish();
}
