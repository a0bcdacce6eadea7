// The options of the command line, one table for each kind, which the
// reading of the arguments and the help text both walk.
#ifndef VELDRASK_MAIN_OPTION_TABLE_H
#define VELDRASK_MAIN_OPTION_TABLE_H

#include <cstdint>

#include "filter/filter_set.h"
#include "ingest/log_loader.h"
#include "main/option_values.h"

// What a batch run reports; every action is computed in the same pass.
enum class batch_action {
    count,
    statistics,
    top_ips,
    top_user_agents,
    table,
    export_csv,
    top_url_paths,
    timeline,
    export_jsonl,
};

// What the command line asks for.
enum class command_kind {
    run,          // the front end's run on `path`
    help,         // the help text
    version,      // the version line
    usage,        // the dialogue's usage text, then status 1
    usage_error,  // a batch usage error, its "ERROR:" line reported; status 2
};

inline constexpr char EXCLUSION_PREFIX[] = "--not-";
inline constexpr char OR_OPTION[] = "--or";
inline constexpr char OR_WITHIN_OPTION[] = "--or-within";

// An option that both front ends take, in its long and its short form, and
// what it asks for.
struct shared_option {
    const char* name;
    const char* short_name;
    command_kind asks_for;
};

inline constexpr shared_option SHARED_OPTIONS[] = {
    {"--help", "-h", command_kind::help},
    {"--version", "-V", command_kind::version},
};

// An option of the load, which both front ends take before the path: a
// setting it turns on, or a count it takes as its value.
struct load_option {
    const char* name;
    const char* values;
    const char* meaning;
    bool load_options::*setting;
    unsigned load_options::*count;
};

// The most threads --threads takes.
inline constexpr unsigned MOST_THREADS = 256;
inline constexpr char THREADS_SHAPE[] = "eine Zahl von 1 bis 256";

inline constexpr load_option LOAD_OPTIONS[] = {
    {"--gz", "", "gzip-Dateien beim Lesen entpacken, im Verzeichnis auch .gz-Rotationen",
     &load_options::gzip, nullptr},
    {"--skip-bad-lines", "", "Zeilen, die nicht dem Format entsprechen, überspringen und zählen",
     &load_options::skip_bad_lines, nullptr},
    {"--threads", "N", "Zeilen mit N Threads lesen (Vorgabe: die Kerne, höchstens 16)", nullptr,
     &load_options::threads},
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

inline constexpr filter_option FILTER_OPTIONS[] = {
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

inline constexpr action_option ACTION_OPTIONS[] = {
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

#endif
