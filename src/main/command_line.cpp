// The reading of the command line, row by row of the option table.
#include "main/command_line.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "console/messages.h"
#include "console/terminal_text.h"
#include "filter/filter_set.h"
#include "main/option_table.h"
#include "main/option_values.h"

namespace {

constexpr char MSG_UNKNOWN_OPTION[] = "ERROR: Unbekannte Option '%s'.\n";
constexpr char MSG_MISSING_VALUE[] = "ERROR: Option '%s' erwartet %s.\n";
constexpr char MSG_TOO_MANY_FILTERS[] =
    "ERROR: Zu viele Filter mit Option '%s': höchstens %d je Kategorie.\n";
constexpr char MSG_NO_ACTION[] =
    "ERROR: Keine Aktion angegeben (--count, --stats, --top-ips, --top-user-agents, --top-urls, "
    "--timeline, --table, --export DATEI oder --export-jsonl DATEI).\n";
constexpr char MSG_NO_INPUT[] =
    "ERROR: Keine Eingabe angegeben (eine Log-Datei, ein Verzeichnis oder - für die "
    "Standardeingabe).\n";
constexpr char MSG_TWO_INPUTS[] = "ERROR: Mehr als eine Eingabe angegeben: '%s' und '%s'.\n";
constexpr char MSG_TWO_ON_STANDARD_OUTPUT[] =
    "ERROR: Option '%s' schreibt auf die Standardausgabe, ebenso '%s'.\n";

// The export's file name that stands for standard output.
constexpr char STANDARD_OUTPUT_NAME[] = "-";

constexpr char MSG_TWO_MODES[] =
    "ERROR: Die Optionen '--or' und '--or-within' schließen einander aus.\n";

bool is(const char* argument, const char* name) {
    return std::strcmp(argument, name) == 0;
}

// Whether the argument is an option: it begins with '-' and is not "-"
// alone. Any other argument, "./--help" included, is a path.
bool names_option(const char* argument) {
    return argument[0] == '-' && argument[1] != '\0';
}

// Reads a count from 1 to `most`: decimal digits only.
bool read_count(const char* text, unsigned most, unsigned& count) {
    if (*text == '\0') return false;
    unsigned long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<unsigned long>(*p - '0');
        if (value > most) return false;
    }
    if (value == 0) return false;
    count = static_cast<unsigned>(value);
    return true;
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
            return take_load_option(at, *row);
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
    int take_load_option(int at, const load_option& row) {
        if (end_ == front_end::dialogue && line_.path != nullptr) return fail(command_kind::usage);
        if (row.setting != nullptr) {
            line_.load.*row.setting = true;
            return 1;
        }
        const char* value = at + 1 < argc_ ? argv_[at + 1] : nullptr;
        unsigned count = 0;
        if (value == nullptr || !read_count(value, MOST_THREADS, count)) {
            report_bad_value(row.name, value == nullptr ? "" : value, THREADS_SHAPE);
            return fail(command_kind::usage_error);
        }
        line_.load.*row.count = count;
        return 2;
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
