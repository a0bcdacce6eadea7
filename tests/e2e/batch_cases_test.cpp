// End-to-end cases of the batch mode, one table: every option, every action
// and every usage error, each a run of the built program over a small log in
// a fresh directory, its standard output, standard error and exit status
// compared whole.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "program_run.h"

namespace fs = std::filesystem;

namespace {

// Three requests that differ in every field a filter reads; the second user
// agent holds blanks, the third method is written in lower case.
constexpr char THREE_LOG[] =
    "192.0.2.7 - - [01/Mar/2024:10:00:00 +0100] \"GET /admin HTTP/1.1\" 200 10 \"-\" "
    "\"Googlebot/2.1\"\n"
    "198.51.100.1 - - [15/Mar/2024:12:00:00 +0100] \"POST /login HTTP/1.1\" 404 20 \"-\" "
    "\"Mozilla/5.0 (X11; Linux)\"\n"
    "203.0.113.9 - - [02/Apr/2024:08:00:00 +0100] \"get /.git/config HTTP/1.1\" 500 30 \"-\" "
    "\"curl/8.0\"\n";

// One row of CASES, filled by position: a field added anywhere but at the end shifts the values of
// every row. The test run turns a row into one child process and compares what comes back with
// status, out and err.
struct batch_case {
    // Becomes the last part of the test's name through case_name, so it must be unique in the
    // table and hold only ASCII letters, digits and underscores; GoogleTest refuses other
    // parameter names.
    const char* name;
    // Shown only with a failure, by the SCOPED_TRACE in run.
    const char* why;
    // What follows the program's name on the command line, one element per argument, so a value
    // with blanks needs no quoting. The log names are those of the files run writes before the
    // start.
    std::vector<std::string> args;
    // The rows expect 0 for a finished run, 1 for a failure while running and 2 for a usage error.
    int status;
    // Compared from the first byte to the last, leading newline included; an empty string demands
    // that nothing was printed.
    std::string out;
    // Held to the same exact comparison, so a row that leaves it empty also proves that the
    // program gave no message there.
    std::string err;
    // The text fed to standard input. It stands last and has a default so that rows can leave it
    // out; only standard_input, which reads "-", sets it.
    std::string input = "";
};

// GoogleTest finds this overload by the argument's namespace, so it has to stay in the same one as
// batch_case. Without it a parameter would be printed as a dump of its raw bytes.
void PrintTo(const batch_case& c, std::ostream* os) {
    *os << c.name;
}

// The panel's result line for `passing` of the three records.
std::string count_of(int passing, int records = 3) {
    // The newline in front belongs to each panel, so the outputs of several actions are expected
    // by plain concatenation, as in count_of(3) + count_of(3). The blank after "ERGEBNIS:" is part
    // of the compared text.
    return "\n  ERGEBNIS: \n    " + std::to_string(passing) + " von " + std::to_string(records) +
           " Einträgen entsprechen den Filtern\n";
}

// Follows from THREE_LOG: the codes 200, 404 and 500 put one record in each class, the bytes are
// 10 + 20 + 30 = 60, and 60 / 3 gives the average of 20.
const std::string ALL_STATISTICS =
    "\nSTATISTIKEN\n"
    "    Gefilterte Einträge: 3 von 3\n"
    "    Erfolgreiche Anfragen (200): 1\n"
    "    Nicht gefunden (404): 1\n"
    "    Server-Fehler (5xx): 1\n"
    "    Gesamte übertragene Bytes: 60\n"
    "    Durchschnittliche Bytes pro Anfrage: 20\n";

// The second figure stays 3 because it counts the loaded records, not the passing ones. The text
// ends with the byte sum, since there are no records to divide it by.
const std::string NO_STATISTICS =
    "\nSTATISTIKEN\n"
    "    Gefilterte Einträge: 0 von 3\n"
    "    Erfolgreiche Anfragen (200): 0\n"
    "    Nicht gefunden (404): 0\n"
    "    Server-Fehler (5xx): 0\n"
    "    Gesamte übertragene Bytes: 0\n";

// All three counts are 1, so the order rests on the tie rule alone and must equal the order of the
// lines in THREE_LOG. The closing line counts distinct addresses, not requests.
const std::string ALL_ADDRESSES =
    "\n=== TOP 20 IP-ADRESSEN ===\n"
    "Rang | IP-Adresse       | Anzahl Anfragen\n"
    "-----|------------------|----------------\n"
    "1    | 192.0.2.7        | 1\n"
    "2    | 198.51.100.1     | 1\n"
    "3    | 203.0.113.9      | 1\n"
    "\nInsgesamt 3 verschiedene IP-Adressen gefunden.\n";

// Leaving out status 200 removes the Googlebot record, so the ranks start at the second line of
// the log and the closing count is 2: both are taken from the passing records only.
const std::string USER_AGENTS_BUT_200 =
    "\n=== TOP 20 USER AGENTS ===\n"
    "Rang | User Agent                          | Anzahl Anfragen\n"
    "-----|--------------------------------------|----------------\n"
    "1    | Mozilla/5.0 (X11; Linux)           | 1\n"
    "2    | curl/8.0                           | 1\n"
    "\nInsgesamt 2 verschiedene User Agents gefunden.\n";

// Must stay above TABLE_OF_404 and EMPTY_TABLE, which are built from it: strings at namespace
// scope are initialized in the order of their definitions within a file.
const std::string TABLE_HEAD =
    "\nLOGDATEN:\n"
    "IP-Adresse       | Methode | URL                    | Status | Bytes | User Agent          "
    "                | Zeit\n"
    "-----------------|---------|------------------------|--------|-------|---------------------"
    "-----------------|------------------\n";

// The time column keeps the clock of the log: 12:00:00 +0100 appears as 12:00:00, not as the
// 11:00:00 it is in UTC.
const std::string TABLE_OF_404 =
    TABLE_HEAD +
    "198.51.100.1     | POST    | /login                 | 404    | 20    | Mozilla/5.0 (X11; "
    "Linux)             | 15.03.2024 12:00:00\n"
    "\nInsgesamt 1 Einträge gefunden.\n";

// The head is expected even with no row below it. That differs from the case missing_file, where
// nothing was loaded and standard output has to stay empty.
const std::string EMPTY_TABLE = TABLE_HEAD +
                                "\nInsgesamt 0 Einträge gefunden.\n"
                                "Keine Einträge gefunden, die dem Filter entsprechen.\n";

// A request on 31 February, which is no real instant, and an ordinary one.
constexpr char INVALID_TIME_LOG[] =
    "192.0.2.7 - - [31/Feb/2024:10:00:00 +0100] \"GET / HTTP/1.1\" 200 1 \"-\" \"x\"\n"
    "192.0.2.8 - - [01/Mar/2024:10:00:00 +0100] \"GET / HTTP/1.1\" 200 1 \"-\" \"x\"\n";

// The first line of an nginx error log, which a directory holds beside its
// access logs.
constexpr char ERROR_LOG[] =
    "2024/03/01 10:00:00 [error] 1234#1234: *1 open() \"/srv/www/favicon.ico\" failed (2: No "
    "such file or directory), client: 192.0.2.7, server: example.com\n";

// Exactly the first record's clock time. Used as both ends of a range it still selects that
// record; compared as UTC, where the record lies at 09:00, it would select none.
const std::string MARCH = "2024-03-01T10:00:00";
// Exactly the second record's time, so the range from MARCH to here holds 2 records only if both
// ends are included. The third record, of 2 April, lies outside and is the one that not_time
// keeps.
const std::string MID_MARCH = "2024-03-15T12:00:00";

// `count` times `option` with the values 1, 2, ...
std::vector<std::string> repeated(const std::string& option, int count) {
    // Option and value become separate arguments: repeated("--status", 2) gives "--status", "1",
    // "--status", "2".
    std::vector<std::string> args;
    // The values differ, so the limit is tested with distinct filters. Up to 100 they also stay
    // below the codes 200, 404 and 500 of the log, which is why hundred_filters can exclude them
    // all and still expect 3 passing records.
    for (int k = 1; k <= count; ++k) {
        args.push_back(option);
        args.push_back(std::to_string(k));
    }
    return args;
}

// The first list is taken by value and extended, so the caller's list is unchanged and the calls
// can be nested. Order matters: filter_101_shared puts 50 --status filters before 51 --not-status
// ones, so filter number 101 is an exclusion and the message must name --not-status.
std::vector<std::string> joined(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The line expected for a value of the wrong form or range. Empty and overlong values have
// messages of their own, which their rows spell out.
std::string bad_value(const std::string& value, const std::string& option,
                      const std::string& wanted) {
    // The value is quoted just as it was given: bad_value("-1", "--not-status", STATUS_WANTED)
    // expects '-1' with its sign.
    return "ERROR: Ungültiger Wert '" + value + "' für Option '" + option +
           "' (erwartet: " + wanted + ").\n";
}

// The upper end is the largest 32-bit signed integer; the row status_too_large uses the number
// right after it, 2147483648.
const std::string STATUS_WANTED = "eine Zahl von 0 bis 2147483647";
// The row missing_time_end writes this form out in its own message, so a change of the wording has
// to be made in both places.
const std::string TIME_WANTED = "YYYY-MM-DDTHH:MM:SS";

// The rows do not depend on each other's order, as each gets its own directory and process. The
// table must stay below the strings it copies, which are initialized first only because they are
// defined first. The export rows pin the messages and the exit status; the written CSV is not read
// back.
const batch_case CASES[] = {
    // Every filter option and its exclusion.
    {"no_filter", "no filter: every record passes", {"--count", "three.log"}, 0, count_of(3), ""},
    {"status",
     "a status code selects its records",
     {"--status", "404", "--count", "three.log"},
     0,
     count_of(1),
     ""},
    {"not_status",
     "an excluded status keeps all others",
     {"--not-status", "404", "--count", "three.log"},
     0,
     count_of(2),
     ""},
    {"method",
     "the method is searched without case: get finds GET and get",
     {"--method", "get", "--count", "three.log"},
     0,
     count_of(2),
     ""},
    {"not_method",
     "an excluded method",
     {"--not-method", "post", "--count", "three.log"},
     0,
     count_of(2),
     ""},
    {"ip",
     "an address matches whole",
     {"--ip", "192.0.2.7", "--count", "three.log"},
     0,
     count_of(1),
     ""},
    {"ip_part",
     "part of an address matches nothing",
     {"--ip", "192.0.2", "--count", "three.log"},
     0,
     count_of(0),
     ""},
    {"not_ip",
     "an excluded address",
     {"--not-ip", "192.0.2.7", "--count", "three.log"},
     0,
     count_of(2),
     ""},
    {"time",
     "both ends of a time range belong to it",
     {"--time", MARCH, MID_MARCH, "--count", "three.log"},
     0,
     count_of(2),
     ""},
    {"time_log_clock",
     "times are the log's own clock, not UTC (10:00 at +0100)",
     {"--time", MARCH, MARCH, "--count", "three.log"},
     0,
     count_of(1),
     ""},
    {"not_time",
     "an excluded time range",
     {"--not-time", MARCH, MID_MARCH, "--count", "three.log"},
     0,
     count_of(1),
     ""},
    {"user_agent_blanks",
     "a text value may hold blanks",
     {"--user-agent", "Mozilla/5.0 (X11", "--count", "three.log"},
     0,
     count_of(1),
     ""},
    {"not_user_agent",
     "an excluded user agent, without case",
     {"--not-user-agent", "BOT", "--count", "three.log"},
     0,
     count_of(2),
     ""},
    {"url",
     "the URL path is searched without case",
     {"--url", ".GIT", "--count", "three.log"},
     0,
     count_of(1),
     ""},
    {"not_url",
     "an excluded URL text",
     {"--not-url", "/login", "--count", "three.log"},
     0,
     count_of(2),
     ""},
    {"value_with_dash",
     "a value is the next argument, also when it begins with '-'",
     {"--url", "-x", "--count", "three.log"},
     0,
     count_of(0),
     ""},
    {"and_mode",
     "two inclusions of one category in AND mode: none has both codes",
     {"--status", "404", "--status", "500", "--count", "three.log"},
     0,
     count_of(0),
     ""},
    {"or_mode",
     "--or: either code",
     {"--or", "--status", "404", "--status", "500", "--count", "three.log"},
     0,
     count_of(2),
     ""},
    {"or_across_categories",
     "--or joins the categories too",
     {"--status", "404", "--url", "admin", "--or", "--count", "three.log"},
     0,
     count_of(2),
     ""},
    {"or_exclusion_excludes",
     "--or: an exclusion of one category rejects a record another includes",
     {"--or", "--status", "404", "--status", "500", "--not-ip", "203.0.113.9", "--count",
      "three.log"},
     0,
     count_of(1),
     ""},
    {"or_no_filter",
     "--or without filters lets every record pass",
     {"--or", "--count", "three.log"},
     0,
     count_of(3),
     ""},

    // Every action, and several in one run.
    {"stats", "the statistics of all records", {"--stats", "three.log"}, 0, ALL_STATISTICS, ""},
    {"stats_none",
     "no passing record: no average line",
     {"--status", "999", "--stats", "three.log"},
     0,
     NO_STATISTICS,
     ""},
    {"top_ips",
     "the ranking of the addresses, ties in order of appearance",
     {"--top-ips", "three.log"},
     0,
     ALL_ADDRESSES,
     ""},
    {"top_user_agents",
     "the ranking of the user agents of the passing records",
     {"--not-status", "200", "--top-user-agents", "three.log"},
     0,
     USER_AGENTS_BUT_200,
     ""},
    {"table",
     "the table without a question",
     {"--status", "404", "--table", "three.log"},
     0,
     TABLE_OF_404,
     ""},
    {"table_empty",
     "an empty table says so",
     {"--status", "999", "--table", "three.log"},
     0,
     EMPTY_TABLE,
     ""},
    {"export",
     "the export's success line; the file is named as given",
     {"--status", "404", "--export", "scan.csv", "three.log"},
     0,
     "1 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'scan.csv' "
     "exportiert.\n",
     ""},
    {"export_invalid_time",
     "the export names its rows whose time is no real instant",
     {"--export", "times.csv", "invalid.log"},
     0,
     "2 Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'times.csv' "
     "exportiert.\n"
     "WARNUNG: 1 exportierte Einträge haben keine gültige Zeitangabe.\n",
     ""},
    {"export_refuses_input",
     "the export never replaces a log read in the run; the other reports stand",
     {"--count", "--export", "three.log", "three.log"},
     1,
     count_of(3),
     "ERROR: Die Datei 'three.log' ist eine geladene Log-Datei und wird nicht überschrieben!\n"},
    {"actions_in_order",
     "several actions: one pass, reports in the order given",
     {"--stats", "--table", "--count", "--status", "404", "three.log"},
     0,
     "\nSTATISTIKEN\n"
     "    Gefilterte Einträge: 1 von 3\n"
     "    Erfolgreiche Anfragen (200): 0\n"
     "    Nicht gefunden (404): 1\n"
     "    Server-Fehler (5xx): 0\n"
     "    Gesamte übertragene Bytes: 20\n"
     "    Durchschnittliche Bytes pro Anfrage: 20\n" +
         TABLE_OF_404 + count_of(1),
     ""},
    {"table_first",
     "a table given first comes first",
     {"--table", "--count", "--status", "404", "three.log"},
     0,
     TABLE_OF_404 + count_of(1),
     ""},
    {"action_twice",
     "an action given twice reports twice",
     {"--count", "--count", "three.log"},
     0,
     count_of(3) + count_of(3),
     ""},

    // The inputs.
    {"standard_input",
     "- reads standard input",
     {"--status", "500", "--count", "-"},
     0,
     count_of(1),
     "",
     THREE_LOG},
    {"directory",
     "a directory loads its access logs and skips its error log in silence",
     {"--count", "logs"},
     0,
     count_of(3),
     ""},
    {"blank_lines",
     "blank lines are no records and no fault",
     {"--count", "blank.log"},
     0,
     count_of(3),
     ""},
    {"empty_file",
     "an empty file is read: a count of 0, status 0",
     {"--count", "empty.log"},
     0,
     count_of(0, 0),
     ""},

    // Usage errors: status 2, one line naming the option, nothing read.
    {"unknown_option",
     "an unknown option",
     {"--frobnicate", "--count", "three.log"},
     2,
     "",
     "ERROR: Unbekannte Option '--frobnicate'.\n"},
    {"unknown_short_option",
     "an argument that begins with '-' is an option",
     {"-x", "three.log"},
     2,
     "",
     "ERROR: Unbekannte Option '-x'.\n"},
    {"no_exclusion_of_action",
     "actions have no --not- twin",
     {"--not-count", "three.log"},
     2,
     "",
     "ERROR: Unbekannte Option '--not-count'.\n"},
    {"missing_status",
     "a filter without its value",
     {"--count", "three.log", "--status"},
     2,
     "",
     "ERROR: Option '--status' erwartet einen Status-Code.\n"},
    {"missing_text",
     "a text filter without its value",
     {"--count", "three.log", "--not-url"},
     2,
     "",
     "ERROR: Option '--not-url' erwartet einen Suchtext.\n"},
    {"missing_time_end",
     "a time range needs two values",
     {"--count", "three.log", "--time", MARCH},
     2,
     "",
     "ERROR: Option '--time' erwartet zwei Zeitpunkte (YYYY-MM-DDTHH:MM:SS).\n"},
    {"missing_export_file",
     "--export without its file",
     {"three.log", "--export"},
     2,
     "",
     "ERROR: Option '--export' erwartet einen Dateinamen.\n"},
    {"status_not_a_number",
     "a status must be a number",
     {"--status", "abc", "--count", "three.log"},
     2,
     "",
     bad_value("abc", "--status", STATUS_WANTED)},
    {"status_negative",
     "a status has no sign",
     {"--not-status", "-1", "--count", "three.log"},
     2,
     "",
     bad_value("-1", "--not-status", STATUS_WANTED)},
    {"status_too_large",
     "a status beyond the 32-bit range",
     {"--status", "2147483648", "--count", "three.log"},
     2,
     "",
     bad_value("2147483648", "--status", STATUS_WANTED)},
    {"time_bad_month",
     "month 13",
     {"--time", "2024-13-01T00:00:00", MARCH, "--count", "three.log"},
     2,
     "",
     bad_value("2024-13-01T00:00:00", "--time", TIME_WANTED)},
    {"time_bad_hour",
     "hour 24 in the end value",
     {"--not-time", MARCH, "2024-03-01T24:00:00", "--count", "three.log"},
     2,
     "",
     bad_value("2024-03-01T24:00:00", "--not-time", TIME_WANTED)},
    {"time_bad_shape",
     "a blank instead of the T",
     {"--time", "2024-03-01 10:00:00", MARCH, "--count", "three.log"},
     2,
     "",
     bad_value("2024-03-01 10:00:00", "--time", TIME_WANTED)},
    {"empty_text",
     "an empty text value",
     {"--url", "", "--count", "three.log"},
     2,
     "",
     "ERROR: Leerer Wert für Option '--url'.\n"},
    {"method_too_long",
     "a method of ten bytes does not fit",
     {"--method", "ABCDEFGHIJ", "--count", "three.log"},
     2,
     "",
     "ERROR: Der Wert für Option '--method' ist länger als 9 Bytes.\n"},
    {"ip_too_long",
     "an address of 50 bytes does not fit",
     {"--ip", std::string(50, '1'), "--count", "three.log"},
     2,
     "",
     "ERROR: Der Wert für Option '--ip' ist länger als 49 Bytes.\n"},
    {"user_agent_too_long",
     "a user agent text of 256 bytes does not fit",
     {"--not-user-agent", std::string(256, 'a'), "--count", "three.log"},
     2,
     "",
     "ERROR: Der Wert für Option '--not-user-agent' ist länger als 255 Bytes.\n"},
    {"url_too_long",
     "a URL text of 1024 bytes does not fit",
     {"--url", std::string(1024, 'a'), "--count", "three.log"},
     2,
     "",
     "ERROR: Der Wert für Option '--url' ist länger als 1023 Bytes.\n"},
    {"url_longest",
     "a URL text of 1023 bytes fits",
     {"--url", std::string(1023, 'a'), "--count", "three.log"},
     0,
     count_of(0),
     ""},
    {"hundred_filters", "100 filters of one category fit",
     joined(repeated("--not-status", 100), {"--count", "three.log"}), 0, count_of(3), ""},
    {"filter_101", "the 101st filter of a category is refused",
     joined(repeated("--status", 101), {"--count", "three.log"}), 2, "",
     "ERROR: Zu viele Filter mit Option '--status': höchstens 100 je Kategorie.\n"},
    {"filter_101_shared", "inclusions and exclusions share their category's 100",
     joined(joined(repeated("--status", 50), repeated("--not-status", 51)),
            {"--count", "three.log"}),
     2, "", "ERROR: Zu viele Filter mit Option '--not-status': höchstens 100 je Kategorie.\n"},
    {"no_action",
     "options but no action",
     {"--status", "404", "three.log"},
     2,
     "",
     "ERROR: Keine Aktion angegeben (--count, --stats, --top-ips, --top-user-agents, --table "
     "oder --export DATEI).\n"},
    {"no_input",
     "an action but no input",
     {"--count"},
     2,
     "",
     "ERROR: Keine Eingabe angegeben (eine Log-Datei, ein Verzeichnis oder - für die "
     "Standardeingabe).\n"},
    {"two_inputs",
     "two inputs",
     {"--count", "three.log", "-"},
     2,
     "",
     "ERROR: Mehr als eine Eingabe angegeben: 'three.log' und '-'.\n"},
    {"empty_export_file",
     "an empty export file name",
     {"--export", "", "three.log"},
     2,
     "",
     "ERROR: Leerer Wert für Option '--export'.\n"},

    // Failures at run time: status 1, the loader's errors on standard error.
    {"missing_file",
     "a file that cannot be opened: no report, not even a table's head",
     {"--table", "--count", "missing.log"},
     1,
     "",
     "ERROR: Kann Datei 'missing.log' nicht öffnen!\n"
     "ERROR: Aus 'missing.log' konnte keine Log-Datei gelesen werden.\n"},
    {"directory_without_logs",
     "a directory without log files",
     {"--count", "nologs"},
     1,
     "",
     "ERROR: Aus 'nologs' konnte keine Log-Datei gelesen werden.\n"},
    {"bad_line",
     "a line that does not fit ends the load: its message and where it stands",
     {"--count", "--export", "scan.csv", "bad.log"},
     1,
     "",
     "ERROR: Unerwartetes Log-Format. Lediglich mit standard-nginx-accesslog kompatibel.\n"
     "Der Fehler ist beim Prüfen des Timestamps aufgetreten, dieser sollte folgendes Format "
     "haben:\n[DD/MMM/YYYY:HH:MM:SS +0000]\n\n"
     "Fundstelle: bad.log, Zeile 4\n"},
    {"gz_refused",
     "a compressed file is refused with its hint",
     {"--count", "old.log.gz"},
     1,
     "",
     "FEHLER: .gz Dateien werden in dieser Version nicht unterstützt!\n"
     "Lösung: Dekomprimieren Sie die Datei zuerst:\n"
     "  gunzip old.log.gz\n"
     "  Dann: PROGRAMM old.log\n"
     "ERROR: Aus 'old.log.gz' konnte keine Log-Datei gelesen werden.\n"},
};

// Replaces GoogleTest's default names, which are the row numbers: a row inserted in the middle
// would otherwise rename all tests after it.
std::string case_name(const testing::TestParamInfo<batch_case>& info) {
    return info.param.name;
}

void write_file(const fs::path& path, const std::string& text) {
    // Binary mode keeps the line ends as given, which matters for the "\r\n" of blank.log. The
    // stream is a temporary, so it is flushed and closed at the end of this statement, before the
    // program can open the file.
    std::ofstream(path, std::ios::binary) << text;
}

// Holds no state; it only ties the parameter type to the test, which keeps everything it needs in
// local variables.
class batch_cases : public testing::TestWithParam<batch_case> {};

// Every input is written for every row, whichever of them the row names. Two names are left out on
// purpose: missing.log, and old.log.gz, whose refusal is thus expected from the name alone, before
// any attempt to open it.
TEST_P(batch_cases, run) {
    const batch_case& c = GetParam();
    // Stands before the first check, because the trace is added only to failures reported after it
    // in this scope.
    SCOPED_TRACE(c.why);
    // A fresh directory for each row keeps a scan.csv exported by one case out of the next one's
    // sight.
    scratch_dir scratch;
    // An ASSERT leaves the test here, so nothing below writes into a directory that could not be
    // made.
    ASSERT_TRUE(scratch.ok());
    write_file(scratch.work() / "three.log", THREE_LOG);
    // Present but without a byte: the program has to tell this from a missing file and report 0 of
    // 0 records with status 0.
    write_file(scratch.work() / "empty.log", "");
    fs::create_directory(scratch.work() / "logs");
    write_file(scratch.work() / "logs" / "access.log", THREE_LOG);
    // Lies beside access.log so that the case directory shows two things: the count stays at 3,
    // and the empty standard error proves that the file was skipped without a message.
    write_file(scratch.work() / "logs" / "error.log", ERROR_LOG);
    // The log gets an empty line in front and a line of blank, tab and carriage return behind.
    // THREE_LOG ends with a newline, so that tail is a line of its own and not part of the third
    // record.
    write_file(scratch.work() / "blank.log", std::string("\n") + THREE_LOG + " \t\r\n");
    // Three good lines come first, hence "Zeile 4" in the expected message. The row's empty output
    // also shows that these three records lead to no partial report.
    write_file(scratch.work() / "bad.log", std::string(THREE_LOG) + "garbage\n");
    // Both of its records are exported and one of them has the impossible date, which gives the
    // figures 2 and 1 in export_invalid_time.
    write_file(scratch.work() / "invalid.log", INVALID_TIME_LOG);
    // Stays empty, so the load finds no file to try and only the closing error line is expected.
    fs::create_directory(scratch.work() / "nologs");

    child_request run = program_request(scratch, c.args);
    // Set for all rows; it is empty except in standard_input.
    run.input = c.input;
    child_result r = run_child(run);
    // If the program could not be started there is no output to judge, so the test ends here with
    // the reason instead of three misleading mismatches.
    ASSERT_TRUE(r.started) << r.failure;
    // EXPECT lets the test go on, so one failing run shows the differences in output, errors and
    // exit status together.
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    // The status counts only after a normal exit, so a program ended by a signal fails here even
    // if the number happens to match; describe_end puts the actual end into the message.
    EXPECT_TRUE(r.exited && r.exit_status == c.status)
        << "expected exit status " << c.status << ", the program " << describe_end(r, run);
}

// The tests are named like batch/batch_cases.run/or_mode, so a single row can be picked with
// --gtest_filter.
INSTANTIATE_TEST_SUITE_P(batch, batch_cases, testing::ValuesIn(CASES), case_name);

// The help, asked for anywhere on a batch command line, names every option.
TEST(batch_help, names_every_option) {
    scratch_dir scratch;
    ASSERT_TRUE(scratch.ok());
    // The help option stands between an action and an input. No three.log is written here, so exit
    // status 0 also shows that the help does not depend on the input being there.
    child_result r = run_child(program_request(scratch, {"--count", "--help", "three.log"}));
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exit_status, 0);
    EXPECT_EQ(r.err, "");
    // The two leading dashes keep the search honest: "--ip" is not found inside "--not-ip" or
    // "--top-ips". "--not-" stands for all the exclusions, and " - " for the standard input.
    for (const char* option :
         {"--status", "--method", "--ip", "--time", "--user-agent", "--url", "--not-", "--or",
          "--count", "--stats", "--top-ips", "--top-user-agents", "--table", "--export", " - "}) {
        // find returns npos for a missing text; the option is added to the message, and the loop
        // goes on to name every other one that is missing.
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
    }
    EXPECT_NE(r.out.find("Beispiele:"), std::string::npos);
}

// --version on a batch command line answers as it does alone.
TEST(batch_help, version_anywhere) {
    scratch_dir scratch;
    ASSERT_TRUE(scratch.ok());
    // The reference for the second run, so the test needs no version text of its own and survives
    // a new version number.
    child_result alone = run_child(program_request(scratch, {"--version"}));
    // Without --version this line would be a usage error with status 2, since it has neither an
    // action nor an input. The expected 0 shows that --version is answered before those checks.
    child_result batch = run_child(program_request(scratch, {"--status", "1", "--version"}));
    ASSERT_TRUE(alone.exited && batch.exited);
    EXPECT_EQ(batch.exit_status, 0);
    EXPECT_EQ(batch.out, alone.out);
    EXPECT_EQ(batch.err, "");
}

}  // namespace
