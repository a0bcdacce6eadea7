// The batch mode's command line: one table of filter options and one of
// actions, which the reading of the arguments and the help text both walk.
#include "main/batch_options.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>

#include "filter/filter_set.h"
#include "filter/time_parts.h"
#include "ingest/log_entry.h"
#include "ingest/text_field.h"

namespace {

// Turns the arguments of a batch run into filters in the global filter set and into steps and an
// input in the caller's request, and prints the help for the same options. read_batch_options
// builds an option_reader, whose read_all walks argv and lets read_one pick the handler for each
// argument. Filter rows carry a function pointer that parses the values and appends the filter;
// action rows only yield an entry in request.steps. A handler returns the number of arguments it
// used, and 0 stops the reading after an error line has been written.
constexpr char MSG_UNKNOWN_OPTION[] = "ERROR: Unbekannte Option '%s'.\n";
constexpr char MSG_MISSING_VALUE[] = "ERROR: Option '%s' erwartet %s.\n";
constexpr char MSG_EMPTY_VALUE[] = "ERROR: Leerer Wert für Option '%s'.\n";
constexpr char MSG_VALUE_TOO_LONG[] = "ERROR: Der Wert für Option '%s' ist länger als %d Bytes.\n";
// The arguments go in the order value, option, expected shape, unlike the other messages, which
// name the option first.
constexpr char MSG_BAD_VALUE[] = "ERROR: Ungültiger Wert '%s' für Option '%s' (erwartet: %s).\n";
constexpr char MSG_TOO_MANY_FILTERS[] =
    "ERROR: Zu viele Filter mit Option '%s': höchstens %d je Kategorie.\n";
constexpr char MSG_NO_ACTION[] =
    "ERROR: Keine Aktion angegeben (--count, --stats, --top-ips, --top-user-agents, --table "
    "oder --export DATEI).\n";
constexpr char MSG_NO_INPUT[] =
    "ERROR: Keine Eingabe angegeben (eine Log-Datei, ein Verzeichnis oder - für die "
    "Standardeingabe).\n";
constexpr char MSG_TWO_INPUTS[] = "ERROR: Mehr als eine Eingabe angegeben: '%s' und '%s'.\n";

// The upper bound is the int32_t maximum that read_status_code enforces, so the two must change
// together.
constexpr char STATUS_SHAPE[] = "eine Zahl von 0 bis 2147483647";
// An array rather than a pointer, because read_time takes the required length from sizeof: 20
// bytes with the terminator, so 19 characters.
constexpr char TIME_SHAPE[] = "YYYY-MM-DDTHH:MM:SS";
// Also measured with sizeof: 7 bytes with the terminator, so 6 characters are compared and skipped
// in find_filter.
constexpr char EXCLUSION_PREFIX[] = "--not-";

// Reads a status code: decimal digits only, within the 32-bit range.
bool read_status_code(const char* text, int32_t& code) {
    // Without this check an empty value would pass the loop untouched and be read as status 0.
    if (*text == '\0') return false;
    int64_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + (*p - '0');
        // Testing after each digit keeps the 64-bit value from overflowing however long the text
        // is: it is at most 2147483647 before the next multiplication. "2147483648" fails on its
        // last digit, while leading zeros do no harm, so "0404" gives 404.
        if (value > std::numeric_limits<int32_t>::max()) return false;
    }
    code = static_cast<int32_t>(value);
    return true;
}

// The separators of the shape, by position.
constexpr struct {
    int32_t at;
    char mark;
} TIME_MARKS[] = {{4, '-'}, {7, '-'}, {10, 'T'}, {13, ':'}, {16, ':'}};

bool read_time(const char* text, log_time& time) {
    // The length comes first because everything below reads at fixed positions; a shorter text
    // would be read past its end.
    if (std::strlen(text) != sizeof TIME_SHAPE - 1) return false;
    // For "2025-01-18T00:00:00" this finds '-' at 4 and 7, 'T' at 10 and ':' at 13 and 16. A blank
    // in place of the 'T' is refused.
    for (const auto& mark : TIME_MARKS) {
        if (text[mark.at] != mark.mark) return false;
    }
    for (const time_part& part : TIME_PARTS) {
        int32_t value = 0;
        for (int32_t k = part.at; k < part.at + part.digits; ++k) {
            if (text[k] < '0' || text[k] > '9') return false;
            value = value * 10 + (text[k] - '0');
        }
        if (value < part.lowest || value > part.highest) return false;
        // Parts are stored as they are read, so after a false return `time` may be partly filled
        // and must not be used.
        time.*part.field = value;
    }
    return true;
}

// Appends one filter of a kind from its values; on a bad value writes the
// error line and returns false.
bool append_status(const char* option, const char* const* values, int32_t is_exclude) {
    // The filter is built locally and appended only once its value has been accepted, so a bad
    // value adds nothing to the filter set.
    status_filter filter{};
    if (!read_status_code(values[0], filter.code)) {
        std::fprintf(stderr, MSG_BAD_VALUE, values[0], option, STATUS_SHAPE);
        return false;
    }
    filter.is_exclude = is_exclude;
    append_filter(filter);
    return true;
}

bool append_time(const char* option, const char* const* values, int32_t is_exclude) {
    time_filter filter{};
    // values[0] is the start and values[1] the end. The error line quotes whichever of the two
    // failed first.
    for (int k = 0; k < 2; ++k) {
        if (!read_time(values[k], k == 0 ? filter.start : filter.end)) {
            std::fprintf(stderr, MSG_BAD_VALUE, values[k], option, TIME_SHAPE);
            return false;
        }
    }
    filter.is_exclude = is_exclude;
    append_filter(filter);
    return true;
}

// A text kind: any bytes, blanks included, that fit the filter's field.
template <class Filter, auto Field>
bool append_text(const char* option, const char* const* values, int32_t is_exclude) {
    Filter filter{};
    // One byte less than the field holds, which leaves room for the terminating zero. The limit
    // counts bytes, not characters, so an umlaut in UTF-8 uses two.
    constexpr std::size_t LONGEST = sizeof(filter.*Field) - 1;
    const std::size_t length = std::strlen(values[0]);
    if (length == 0) {
        std::fprintf(stderr, MSG_EMPTY_VALUE, option);
        return false;
    }
    if (length > LONGEST) {
        std::fprintf(stderr, MSG_VALUE_TOO_LONG, option, static_cast<int>(LONGEST));
        return false;
    }
    // The length was checked above, so the text goes in whole; a pattern cut short would select
    // other entries than the user asked for.
    copy_to_field(filter.*Field, values[0]);
    filter.is_exclude = is_exclude;
    append_filter(filter);
    return true;
}

// One filter kind: its option (the exclusion is the same name after
// "--not-"), its values as the help names them, what it selects.
struct filter_option {
    const char* name;
    const char* values;
    const char* meaning;
    // Must equal the number of values `append` reads: take_filter checks that this many arguments
    // exist and then skips them.
    int32_t value_count;
    const char* values_wanted;  // for a missing value
    filter_category category;
    // Gets the option as the user typed it, for the error lines, and a pointer into argv at the
    // first value. It writes its own error line before returning false.
    bool (*append)(const char* option, const char* const* values, int32_t is_exclude);
};

// Every name must begin with "--", since find_filter skips two characters to match the exclusion
// form. A new row is enough for an option, its exclusion and its help line; the help lists the
// rows in this order.
constexpr filter_option FILTER_OPTIONS[] = {
    {"--status", "N", "Status-Code gleich N", 1, "einen Status-Code", filter_category::status,
     append_status},
    {"--method", "TEXT", "HTTP-Methode enthält TEXT (Groß-/Kleinschreibung egal)", 1,
     "einen Suchtext", filter_category::method,
     append_text<method_filter, &method_filter::pattern>},
    {"--ip", "ADRESSE", "IP-Adresse gleich ADRESSE", 1, "eine IP-Adresse", filter_category::ip,
     append_text<ip_filter, &ip_filter::ip_address>},
    {"--time", "VON BIS", "Zeit von VON bis BIS, je YYYY-MM-DDTHH:MM:SS (Uhrzeit des Logs)", 2,
     "zwei Zeitpunkte (YYYY-MM-DDTHH:MM:SS)", filter_category::time, append_time},
    {"--user-agent", "TEXT", "User Agent enthält TEXT (Groß-/Kleinschreibung egal)", 1,
     "einen Suchtext", filter_category::user_agent,
     append_text<user_agent_filter, &user_agent_filter::pattern>},
    {"--url", "TEXT", "URL-Pfad enthält TEXT (Groß-/Kleinschreibung egal)", 1, "einen Suchtext",
     filter_category::url, append_text<url_filter, &url_filter::pattern>},
};

struct action_option {
    const char* name;
    const char* values;
    const char* meaning;
    batch_action action;
    // Either 0 or 1: take_action passes on a single file name, whatever larger number stands here.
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
};

bool is(const char* argument, const char* name) {
    return std::strcmp(argument, name) == 0;
}

bool is_help(const char* argument) {
    return is(argument, "--help") || is(argument, "-h");
}

bool is_version(const char* argument) {
    return is(argument, "--version") || is(argument, "-V");
}

bool is_option(const char* argument) {
    // "-" alone stands for standard input and so is not an option. An empty argument is not one
    // either, as its first character is already the terminator.
    return argument[0] == '-' && argument[1] != '\0';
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
        // For "--not-status", `wanted` is "status" after 6 skipped characters, and so is the row's
        // name without its "--". The whole name must match; abbreviations are not accepted.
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

// Reads the arguments from argv[at] on, one option with its values or the
// input at a time. Holds the state of one reading.
class option_reader {
   public:
    option_reader(int argc, char** argv, batch_request& request)
        : argc_(argc), argv_(argv), request_(request) {}

    batch_command read_all() {
        for (int at = 1; at < argc_;) {
            const char* argument = argv_[at];
            // Only arguments in option position are tested here, as values are skipped with their
            // option: "--url --help" searches for the text "--help". Help or version also wins
            // over errors further right, but not over one further left.
            if (is_help(argument)) return batch_command::help;
            if (is_version(argument)) return batch_command::version;
            int taken = read_one(at);
            // 0 can serve as the error mark because every argument read successfully counts
            // itself, giving at least 1.
            if (taken == 0) return batch_command::usage_error;
            // With "--time A B --count x" the position goes from 1 to 4, then 5, then 6, provided
            // both times are valid.
            at += taken;
        }
        // These two checks wait for the end of the arguments, because actions and input may come
        // in any order. When both are missing, only the action is reported.
        if (request_.steps.empty()) {
            std::fputs(MSG_NO_ACTION, stderr);
            return batch_command::usage_error;
        }
        if (request_.input == nullptr) {
            std::fputs(MSG_NO_INPUT, stderr);
            return batch_command::usage_error;
        }
        return batch_command::run;
    }

   private:
    // Reads the argument at `at` with its values; returns how many
    // arguments it took, 0 on a usage error (its line written).
    int read_one(int at) {
        const char* argument = argv_[at];
        // A file whose name begins with '-' therefore has to be given with a path, such as "./-x".
        if (!is_option(argument)) return take_input(argument);
        if (is(argument, "--or")) {
            set_filter_mode(FILTER_MODE_OR);
            return 1;
        }
        int32_t is_exclude = 0;
        if (const filter_option* row = find_filter(argument, is_exclude)) {
            return take_filter(at, *row, is_exclude);
        }
        if (const action_option* row = find_action(argument)) return take_action(at, *row);
        std::fprintf(stderr, MSG_UNKNOWN_OPTION, argument);
        return 0;
    }

    int take_input(const char* argument) {
        if (request_.input != nullptr) {
            std::fprintf(stderr, MSG_TWO_INPUTS, request_.input, argument);
            return 0;
        }
        // Keeps the pointer into argv without copying, so argv must outlive the request. The same
        // holds for the export's file name in take_action.
        request_.input = argument;
        return 1;
    }

    // True when the option at `at` has its `count` values after it.
    bool has_values(int at, int32_t count) const { return at + count < argc_; }

    int take_filter(int at, const filter_option& row, int32_t is_exclude) {
        const char* option = argv_[at];
        if (!has_values(at, row.value_count)) {
            std::fprintf(stderr, MSG_MISSING_VALUE, option, row.values_wanted);
            return 0;
        }
        // Tested before the append, so the limit is reported as a usage error. The count is asked
        // by category alone, whether or not this filter is an exclusion.
        if (filter_count(row.category) >= MAX_FILTERS_PER_TYPE) {
            std::fprintf(stderr, MSG_TOO_MANY_FILTERS, option, MAX_FILTERS_PER_TYPE);
            return 0;
        }
        if (!row.append(option, argv_ + at + 1, is_exclude)) return 0;
        return 1 + row.value_count;
    }

    int take_action(int at, const action_option& row) {
        const char* option = argv_[at];
        const char* file = nullptr;
        if (row.value_count > 0) {
            if (!has_values(at, row.value_count)) {
                std::fprintf(stderr, MSG_MISSING_VALUE, option, "einen Dateinamen");
                return 0;
            }
            file = argv_[at + 1];
            if (*file == '\0') {
                std::fprintf(stderr, MSG_EMPTY_VALUE, option);
                return 0;
            }
        }
        // A repeated action is added again and yields a further step, since nothing here looks for
        // duplicates.
        request_.steps.push_back({row.action, file});
        return 1 + row.value_count;
    }

    int argc_;
    char** argv_;
    batch_request& request_;
};

// One line of the option lists: the option with its values, then what it does.
void print_option_line(const char* name, const char* values, const char* meaning) {
    char left[64];
    std::snprintf(left, sizeof left, "%s %s", name, values);
    // Pads the left column to 22 characters so the meanings line up; "--user-agent TEXT" has 17
    // and gets 5 blanks. A longer left side is not cut here but pushes its meaning to the right.
    std::printf("  %-22s %s\n", left, meaning);
}

}  // namespace

bool is_batch_command_line(int argc, char** argv) {
    // Applies only when the option is the sole argument. With anything beside it, as in "--help
    // x", the loop below chooses the batch mode and read_all answers the help.
    if (argc == 2 && (is_help(argv[1]) || is_version(argv[1]))) return false;
    for (int at = 1; at < argc; ++at) {
        if (is_option(argv[at])) return true;
    }
    return false;
}

batch_command read_batch_options(int argc, char** argv, batch_request& request) {
    return option_reader(argc, argv, request).read_all();
}

void print_batch_help(const char* program) {
    std::puts("\nStapelbetrieb (ohne Menüs, ein Durchgang über Logs beliebiger Größe):");
    std::printf("  %s [--or] [FILTER ...] AKTION ... <log-datei | verzeichnis | ->\n", program);
    std::puts("Filter (je bis zu 100 pro Kategorie; Texte dürfen Leerzeichen enthalten):");
    for (const filter_option& row : FILTER_OPTIONS) {
        print_option_line(row.name, row.values, row.meaning);
    }
    print_option_line("--not-FILTER", "...", "derselbe Filter als Ausschluss (--not-status 200)");
    print_option_line("--or", "", "OR-Modus: einer der Einschlussfilter genügt (sonst AND);");
    // The empty left column sets this text under the meaning of --or, as its second line.
    std::printf("  %-22s %s\n", "", "Ausschlussfilter schließen immer aus");
    std::puts("Aktionen (beliebig viele, Ausgabe in der angegebenen Reihenfolge):");
    for (const action_option& row : ACTION_OPTIONS) {
        print_option_line(row.name, row.values, row.meaning);
    }
    std::puts("Eingabe: eine Datei oder ein Verzeichnis wie oben, oder - für die Standardeingabe.");
    std::puts("Berichte auf der Standardausgabe, Fehler auf der Standardfehlerausgabe.");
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
