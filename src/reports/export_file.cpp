// The guards around the export's target and its error lines.
#include "reports/export_file.h"

#include <sys/stat.h>

#include "console/messages.h"
#include "console/terminal_text.h"
#include "ingest/loaded_files.h"

namespace {

constexpr char MSG_CREATE_FAILED[] = "ERROR: Kann Datei '%s' nicht erstellen!\n";
constexpr char MSG_WRITE_FAILED[] = "ERROR: Fehler beim Schreiben der Datei '%s'!\n";
constexpr char MSG_LOADED_LOG[] =
    "ERROR: Die Datei '%s' ist eine geladene Log-Datei und wird nicht überschrieben!\n";
constexpr char MSG_OUTPUT_FAILED[] = "ERROR: Fehler beim Schreiben der Ausgabe!\n";

// What stands at `path` (links followed) and keeps the export from starting
// or from taking the name: a file loaded in this run, or a directory.
// Reports the refusal as an error naming `shown`.
bool refused_target(const char* path, const char* shown) {
    struct stat status;
    // Nothing there, or nothing that can be asked: the export may try.
    if (stat(path, &status) != 0) return false;
    if (is_loaded_file(status.st_dev, status.st_ino)) {
        report_error(MSG_LOADED_LOG, shown);
        return true;
    }
    if (S_ISDIR(status.st_mode)) {
        report_error(MSG_CREATE_FAILED, shown);
        return true;
    }
    return false;
}

}  // namespace

void export_file::report_write_failed() const {
    if (to_standard_output_) {
        report_error(MSG_OUTPUT_FAILED);
    } else {
        report_error(MSG_WRITE_FAILED, shown_name());
    }
}

bool export_file::open(const char* name) {
    shown_name_ = shown_text(name);
    if (refused_target(name, shown_name())) return false;
    if (!file_.create(name)) {
        report_error(MSG_CREATE_FAILED, shown_name());
        return false;
    }
    return true;
}

void export_file::open_standard_output() {
    to_standard_output_ = true;
    file_.use_standard_output();
}

bool export_file::finish(bool write_failed) {
    // A failed write drops the new file; the name keeps what it held.
    if (write_failed) {
        report_write_failed();
        return false;
    }
    // The records may have been read after the name was first looked at: a
    // log among them is refused still.
    if (!to_standard_output_ && refused_target(file_.target().c_str(), shown_name())) {
        return false;
    }
    switch (file_.finish()) {
        case replacing_file::outcome::replaced:
            return true;
        case replacing_file::outcome::write_failed:
            report_write_failed();
            return false;
        case replacing_file::outcome::name_failed:
            report_error(MSG_CREATE_FAILED, shown_name());
            return false;
    }
    return false;
}
