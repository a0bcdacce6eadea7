// The command line: one table of the options both front ends take, one of
// the batch filters and one of its actions; the reading of the arguments
// and the help text walk them.
#include "main/command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "console/messages.h"
#include "console/terminal_text.h"
#include "filter/filter_set.h"
#include "main/option_values.h"
#include "veldrask_version.h"

namespace {

constexpr char MSG_UNKNOWN_OPTION[] = "ERROR: Unbekannte Option '%s'.\n";
constexpr char MSG_MISSING_VALUE[] = "ERROR: Option '%s' erwartet %s.\n";
constexpr char MSG_TOO_MANY_FILTERS[] =
    "ERROR: Zu viele Filter mit Option '%s': höchstens %d je Kategorie.\n";
constexpr char MSG_NO_ACTION[] =
    "ERROR: Keine Aktion angegeben (--count, --stats, --top-ips, --top-user-agents, --table "
    "oder --export DATEI).\n";
constexpr char MSG_NO_INPUT[] =
    "ERROR: Keine Eingabe angegeben (eine Log-Datei, ein Verzeichnis oder - für die "
    "Standardeingabe).\n";
constexpr char MSG_TWO_INPUTS[] = "ERROR: Mehr als eine Eingabe angegeben: '%s' und '%s'.\n";
constexpr char MSG_VERSION[] = "veldrask %s\n";
constexpr char MSG_TWO_ON_STANDARD_OUTPUT[] =
    "ERROR: Option '%s' schreibt auf die Standardausgabe, ebenso '%s'.\n";

// How the export treats what stands at its name, for the help text.
constexpr const char* EXPORT_TARGET_HELP[] = {
    "--export -: die CSV auf die Standardausgabe (nicht neben einer anderen Aktion, die",
    "  dorthin schreibt, auch keinem zweiten --export -; die Warnung dann auf der",
    "  Standardfehlerausgabe).",
    "Exportziel: symbolische Links werden bis zum Ziel verfolgt und bleiben Links; Geräte,",
    "  FIFOs und Sockets werden beschrieben, nie ersetzt; eine ersetzte Datei behält ihre",
    "  Rechte, Eigentümer und Gruppe, soweit erlaubt.",
    "--export-jsonl -: die JSON Lines ebenso auf die Standardausgabe.",
};

// The export's file name that stands for standard output.
constexpr char STANDARD_OUTPUT_NAME[] = "-";

constexpr char MSG_TWO_MODES[] =
    "ERROR: Die Optionen '--or' und '--or-within' schließen einander aus.\n";

constexpr char EXCLUSION_PREFIX[] = "--not-";
constexpr char OR_OPTION[] = "--or";
constexpr char OR_WITHIN_OPTION[] = "--or-within";

// An option that both front ends take, in its long and its short form, and
// what it asks for.
struct shared_option {
    const char* name;
    const char* short_name;
    command_kind asks_for;
};

constexpr shared_option SHARED_OPTIONS[] = {
    {"--help", "-h", command_kind::help},
    {"--version", "-V", command_kind::version},
};

// An option of the load, which both front ends take before the path, and
// the setting it turns on.
struct load_option {
    const char* name;
    const char* meaning;
    bool load_options::*setting;
};

constexpr load_option LOAD_OPTIONS[] = {
    {"--gz", "gzip-Dateien beim Lesen entpacken, im Verzeichnis auch .gz-Rotationen",
     &load_options::gzip},
    {"--skip-bad-lines", "Zeilen, die nicht dem Format entsprechen, überspringen und zählen",
     &load_options::skip_bad_lines},
};

// One filter kind: its option (the exclusion is the same name after
// "--not-"), its values as the help names them, what it selects.
struct filter_option {
    const char* name;
    const char* values;
    const char* meaning;
    int32_t value_count;
    const char* values_wanted;  // for a missing value
    filter_category category;
    bool (*append)(const char* option, const char* const* values, int32_t is_exclude);
};

constexpr filter_option FILTER_OPTIONS[] = {
    {"--status", "N", "Status-Code gleich N", 1, "einen Status-Code", filter_category::status,
     append_status_option},
    {"--method", "TEXT", "HTTP-Methode enthält TEXT (Groß-/Kleinschreibung egal)", 1,
     "einen Suchtext", filter_category::method, append_method_option},
    {"--ip", "ADRESSE", "IP-Adresse gleich ADRESSE", 1, "eine IP-Adresse", filter_category::ip,
     append_ip_option},
    {"--time", "VON BIS", "Zeit von VON bis BIS, je YYYY-MM-DDTHH:MM:SS (Uhrzeit des Logs)", 2,
     "zwei Zeitpunkte (YYYY-MM-DDTHH:MM:SS)", filter_category::time, append_time_option},
    {"--user-agent", "TEXT", "User Agent enthält TEXT (Groß-/Kleinschreibung egal)", 1,
     "einen Suchtext", filter_category::user_agent, append_user_agent_option},
    {"--url", "TEXT", "URL-Pfad enthält TEXT (Groß-/Kleinschreibung egal)", 1, "einen Suchtext",
     filter_category::url, append_url_option},
};

struct action_option {
    const char* name;
    const char* values;
    const char* meaning;
    batch_action action;
    int32_t value_count;
};

constexpr action_option ACTION_OPTIONS[] = {
    {"--count", "", "Anzahl der passenden Einträge (Ergebniszeile des Status-Panels)",
     batch_action::count, 0},
    {"--stats", "", "Statistiken der passenden Einträge", batch_action::statistics, 0},
    {"--top-ips", "", "die 20 häufigsten IP-Adressen", batch_action::top_ips, 0},
    {"--top-user-agents", "", "die 20 häufigsten User Agents", batch_action::top_user_agents, 0},
    {"--table", "", "Tabelle der passenden Einträge (ohne Rückfrage)", batch_action::table, 0},
    {"--export", "DATEI", "Timesketch-CSV der passenden Einträge nach DATEI (Name wie angegeben)",
     batch_action::export_csv, 1},
    {"--top-urls", "", "die 20 häufigsten URL-Pfade", batch_action::top_url_paths, 0},
    {"--timeline", "", "Anfragen pro Stunde (UTC), über 2000 Stunden pro Tag",
     batch_action::timeline, 0},
    {"--export-jsonl", "DATEI", "JSON Lines mit allen Feldern der passenden Einträge nach DATEI",
     batch_action::export_jsonl, 1},
};

bool is(const char* argument, const char* name) {
    return std::strcmp(argument, name) == 0;
}

// Whether the argument is an option: it begins with '-' and is not "-"
// alone. Any other argument, "./--help" included, is a path.
bool names_option(const char* argument) {
    return argument[0] == '-' && argument[1] != '\0';
}

const load_option* find_load_option(const char* argument) {
    for (const load_option& row : LOAD_OPTIONS) {
        if (is(argument, row.name)) return &row;
    }
    return nullptr;
}

const shared_option* find_shared(const char* argument) {
    for (const shared_option& row : SHARED_OPTIONS) {
        if (is(argument, row.name) || is(argument, row.short_name)) return &row;
    }
    return nullptr;
}

// The filter kind `argument` names, and whether as its exclusion; null when
// it names none.
const filter_option* find_filter(const char* argument, int32_t& is_exclude) {
    const bool exclusion =
        std::strncmp(argument, EXCLUSION_PREFIX, sizeof EXCLUSION_PREFIX - 1) == 0;
    for (const filter_option& row : FILTER_OPTIONS) {
        // "--not-status" is "--" followed by the rest after "--not-".
        const char* wanted = exclusion ? argument + sizeof EXCLUSION_PREFIX - 1 : argument;
        const char* name = exclusion ? row.name + 2 : row.name;
        if (is(wanted, name)) {
            is_exclude = exclusion ? 1 : 0;
            return &row;
        }
    }
    return nullptr;
}

const action_option* find_action(const char* argument) {
    for (const action_option& row : ACTION_OPTIONS) {
        if (is(argument, row.name)) return &row;
    }
    return nullptr;
}

// Whether `step` is an export, which writes to its file.
bool is_export(const batch_step& step) {
    return step.action == batch_action::export_csv || step.action == batch_action::export_jsonl;
}

// The option that gave `step`, as the help names it ("--export -" for the
// export to standard output).
const char* step_option_name(const batch_step& step) {
    if (step.action == batch_action::export_csv) return "--export -";
    if (step.action == batch_action::export_jsonl) return "--export-jsonl -";
    for (const action_option& row : ACTION_OPTIONS) {
        if (row.action == step.action) return row.name;
    }
    return "";
}

// Reads the arguments from argv[1] on for one front end, one option with
// its values or the path at a time. Holds the state of one reading.
class argument_reader {
   public:
    argument_reader(int argc, char** argv, front_end end) : argc_(argc), argv_(argv), end_(end) {}

    command_line read_all() {
        for (int at = 1; at < argc_;) {
            if (const shared_option* row = find_shared(argv_[at])) return ending(row->asks_for);
            int taken = read_one(at);
            if (taken == 0) return std::move(line_);
            at += taken;
        }
        if (end_ == front_end::dialogue) {
            if (line_.path == nullptr) return ending(command_kind::usage);
            return std::move(line_);
        }
        if (line_.steps.empty()) return usage_error(MSG_NO_ACTION);
        if (line_.path == nullptr) return usage_error(MSG_NO_INPUT);
        const char* export_there = nullptr;
        if (const char* other = beside_standard_output(export_there)) {
            report_error(MSG_TWO_ON_STANDARD_OUTPUT, export_there, other);
            return ending(command_kind::usage_error);
        }
        return std::move(line_);
    }

   private:
    command_line ending(command_kind kind) {
        line_.kind = kind;
        return std::move(line_);
    }
    command_line usage_error(const char* message) {
        report_error("%s", message);
        return ending(command_kind::usage_error);
    }

    // The option of a second action that writes to standard output when an
    // export to "-" does, that export's option put in `found`; null when
    // there is none.
    const char* beside_standard_output(const char*& found) const {
        const char* other = nullptr;
        for (const batch_step& step : line_.steps) {
            const bool to_standard_output =
                !is_export(step) || std::strcmp(step.file, STANDARD_OUTPUT_NAME) == 0;
            if (!to_standard_output) continue;
            const char* name = step_option_name(step);
            if (is_export(step) && found == nullptr) {
                found = name;
            } else if (other == nullptr) {
                other = name;
            }
        }
        return found != nullptr ? other : nullptr;
    }

    // Reads the argument at `at` with its values; returns how many
    // arguments it took, 0 when the reading ends here (line_.kind says why).
    int read_one(int at) {
        const char* argument = argv_[at];
        if (!names_option(argument)) return take_path(argument);
        if (const load_option* row = find_load_option(argument)) {
            // A load option alone is the path it names.
            if (argc_ == 2) return take_path(argument);
            return take_load_option(*row);
        }
        // The dialogue takes no other option but the shared ones alone.
        if (end_ == front_end::dialogue) return fail(command_kind::usage);
        if (is(argument, OR_OPTION)) return take_mode(FILTER_MODE_OR);
        if (is(argument, OR_WITHIN_OPTION)) return take_mode(FILTER_MODE_CATEGORY);
        int32_t is_exclude = 0;
        if (const filter_option* row = find_filter(argument, is_exclude)) {
            return take_filter(at, *row, is_exclude);
        }
        if (const action_option* row = find_action(argument)) return take_action(at, *row);
        report_error(MSG_UNKNOWN_OPTION, shown_text(argument).c_str());
        return fail(command_kind::usage_error);
    }

    int fail(command_kind kind) {
        line_.kind = kind;
        return 0;
    }

    // --or and --or-within each set a mode; given together they are a
    // usage error, given twice the same.
    int take_mode(int32_t mode) {
        if (mode_given_ && filters.mode != mode) {
            report_error(MSG_TWO_MODES);
            return fail(command_kind::usage_error);
        }
        mode_given_ = true;
        set_filter_mode(mode);
        return 1;
    }

    // The dialogue takes the load options before its path only.
    int take_load_option(const load_option& row) {
        if (end_ == front_end::dialogue && line_.path != nullptr) return fail(command_kind::usage);
        line_.load.*row.setting = true;
        return 1;
    }

    int take_path(const char* argument) {
        if (line_.path != nullptr) {
            if (end_ == front_end::dialogue) return fail(command_kind::usage);
            report_error(MSG_TWO_INPUTS, shown_text(line_.path).c_str(),
                         shown_text(argument).c_str());
            return fail(command_kind::usage_error);
        }
        line_.path = argument;
        return 1;
    }

    // True when the option at `at` has its `count` values after it.
    bool has_values(int at, int32_t count) const { return at + count < argc_; }

    int take_filter(int at, const filter_option& row, int32_t is_exclude) {
        const char* option = argv_[at];
        if (!has_values(at, row.value_count)) {
            report_error(MSG_MISSING_VALUE, option, row.values_wanted);
            return fail(command_kind::usage_error);
        }
        if (filter_count(row.category) >= MAX_FILTERS_PER_TYPE) {
            report_error(MSG_TOO_MANY_FILTERS, option, MAX_FILTERS_PER_TYPE);
            return fail(command_kind::usage_error);
        }
        if (!row.append(option, argv_ + at + 1, is_exclude)) return fail(command_kind::usage_error);
        return 1 + row.value_count;
    }

    int take_action(int at, const action_option& row) {
        const char* option = argv_[at];
        const char* file = nullptr;
        if (row.value_count > 0) {
            if (!has_values(at, row.value_count)) {
                report_error(MSG_MISSING_VALUE, option, "einen Dateinamen");
                return fail(command_kind::usage_error);
            }
            file = argv_[at + 1];
            if (!accept_file_value(option, file)) return fail(command_kind::usage_error);
        }
        line_.steps.push_back({row.action, file});
        return 1 + row.value_count;
    }

    int argc_;
    char** argv_;
    front_end end_;
    command_line line_;
    bool mode_given_ = false;
};

void print_usage(const char* program) {
    std::printf("Verwendung: %s <nginx-log-datei-oder-verzeichnis>\n", program);
    std::puts("Unterstützte Formate: .log Dateien, sowie für rotierte Logs: .log.1 etc.");
    std::puts("Optionen:");
    std::puts("  -h, --help       diese Hilfe anzeigen");
    std::puts("  -V, --version    Versionsnummer anzeigen");
    std::puts("Beispiele:");
    std::printf("  %s /var/log/nginx/access.log     (einzelne .log Datei)\n", program);
    std::printf("  %s /var/log/nginx/               (Verzeichnis mit .log Dateien)\n", program);
    std::puts("\nRotierte nginx-Logs (.gz-Archive) müssen manuell dekomprimiert werden:");
    std::puts("  1. Dekomprimieren: gunzip /var/log/nginx/*.gz");
    std::printf("  2. Dann ausführen: %s /var/log/nginx/\n", program);
}

// One line of the option lists: the option with its values, then what it does.
void print_option_line(const char* name, const char* values, const char* meaning) {
    char left[64];
    std::snprintf(left, sizeof left, "%s %s", name, values);
    std::printf("  %-22s %s\n", left, meaning);
}

// The batch mode's part of the help text, with examples.
void print_batch_help(const char* program) {
    std::puts("\nStapelbetrieb (ohne Menüs, ein Durchgang über Logs beliebiger Größe):");
    std::printf("  %s [--or] [FILTER ...] AKTION ... <log-datei | verzeichnis | ->\n", program);
    std::puts("Filter (je bis zu 100 pro Kategorie; Texte dürfen Leerzeichen enthalten):");
    for (const filter_option& row : FILTER_OPTIONS) {
        print_option_line(row.name, row.values, row.meaning);
    }
    print_option_line("--not-FILTER", "...", "derselbe Filter als Ausschluss (--not-status 200)");
    print_option_line("--ip", "NETZ/BITS",
                      "IP-Adresse im Netz, BITS Präfixlänge (203.0.113.0/24, 2001:db8::/32)");
    print_option_line(OR_OPTION, "", "OR-Modus: einer der Einschlussfilter genügt (sonst AND);");
    std::printf("  %-22s %s\n", "", "Ausschlussfilter schließen immer aus");
    print_option_line(OR_WITHIN_OPTION, "",
                      "KATEGORIE-Modus: ODER innerhalb, UND zwischen Kategorien");
    std::puts("Aktionen (beliebig viele, Ausgabe in der angegebenen Reihenfolge):");
    for (const action_option& row : ACTION_OPTIONS) {
        print_option_line(row.name, row.values, row.meaning);
    }
    std::puts("Eingabe: eine Datei oder ein Verzeichnis wie oben, oder - für die Standardeingabe.");
    std::puts("Berichte auf der Standardausgabe, Fehler auf der Standardfehlerausgabe.");
    for (const char* line : EXPORT_TARGET_HELP) std::puts(line);
    std::puts("Exit-Status: 0 Erfolg, 1 Fehler beim Lesen oder Schreiben, 2 falscher Aufruf.");
    std::puts("Beispiele:");
    std::printf("  %s --status 404 --count /var/log/nginx/\n", program);
    std::printf("  zcat /var/log/nginx/access.log.*.gz | %s --status 404 --export scan.csv -\n",
                program);
    std::printf(
        "  %s --or --status 500 --status 503 --not-user-agent bot --stats --top-ips "
        "access.log\n",
        program);
    std::printf(
        "  %s --time 2025-01-18T00:00:00 2025-01-18T23:59:59 --url /wp-login.php "
        "--table access.log\n",
        program);
}

// The load options' part of the help text.
void print_load_help() {
    std::puts("\nLadeoptionen (vor dem Pfad, im Dialog wie im Stapelbetrieb):");
    for (const load_option& row : LOAD_OPTIONS) print_option_line(row.name, "", row.meaning);
}

}  // namespace

front_end front_end_of(int argc, char** argv) {
    if (argc == 2 && find_shared(argv[1]) != nullptr) return front_end::dialogue;
    for (int at = 1; at < argc; ++at) {
        if (names_option(argv[at]) && find_load_option(argv[at]) == nullptr)
            return front_end::batch;
    }
    return front_end::dialogue;
}

command_line read_command_line(int argc, char** argv, front_end end) {
    return argument_reader(argc, argv, end).read_all();
}

int answer_command(const command_line& line, const char* program_as_called) {
    // The name the program was called by is the caller's text.
    const std::string shown_program = shown_text(program_as_called);
    const char* program = shown_program.c_str();
    switch (line.kind) {
        case command_kind::help:
            print_usage(program);
            print_batch_help(program);
            print_load_help();
            return 0;
        case command_kind::version:
            std::printf(MSG_VERSION, VELDRASK_VERSION);
            return 0;
        case command_kind::usage:
            print_usage(program);
            return 1;
        case command_kind::usage_error:
            return 2;
        case command_kind::run:
            break;
    }
    return 0;
}
