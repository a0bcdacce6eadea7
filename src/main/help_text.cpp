// The usage, the help and the version texts.
#include "main/help_text.h"

#include <cstdio>
#include <string>

#include "console/terminal_text.h"
#include "main/option_table.h"
#include "veldrask_version.h"

namespace {

// Turns a command line that asks for no run into text on standard output and an exit status.
// answer_command escapes the program name once and hands that copy to the printers, which write
// usage, batch part and load options in this order for the help. The filters, actions and load
// options are walked from the option tables, so a new row there appears in the help without a
// change here. The lines for exclusions, address blocks and the two --or modes stand outside the
// tables and are kept by hand.
constexpr char MSG_VERSION[] = "veldrask %s\n";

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

// Serves both the help and the plain usage answer, so a change here shows in both. `program` is
// printed as it comes and must already be escaped.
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
    // Name and values are joined first so that the padding below counts them as one column.
    // snprintf cuts after 63 bytes rather than write past the buffer.
    std::snprintf(left, sizeof left, "%s %s", name, values);
    // "--export-jsonl DATEI" takes 20 of the 22 columns. A longer text is not cut but pushes its
    // meaning to the right, and printf pads by bytes, so a non-ASCII letter on the left would
    // shift the column.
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
    // Exclusions have no table rows: the prefix goes before a filter's name, so this one line
    // stands for the whole list above.
    print_option_line("--not-FILTER", "...", "derselbe Filter als Ausschluss (--not-status 200)");
    // A second line for --ip, because its table row describes the single address while
    // append_ip_option also takes a block.
    print_option_line("--ip", "NETZ/BITS",
                      "IP-Adresse im Netz, BITS Präfixlänge (203.0.113.0/24, 2001:db8::/32)");
    print_option_line(OR_OPTION, "", "OR-Modus: einer der Einschlussfilter genügt (sonst AND);");
    // Continues the --or line: the empty name, padded to the same width, keeps the text under the
    // meanings.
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
    // --export takes scan.csv as its value, so the closing "-" is the path, standard input.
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
    for (const load_option& row : LOAD_OPTIONS)
        print_option_line(row.name, row.values, row.meaning);
}

}  // namespace

int answer_command(const command_line& line, const char* program_as_called) {
    // The name the program was called by is the caller's text.
    const std::string shown_program = shown_text(program_as_called);
    // Points into shown_program, which therefore has to live until the printers are done.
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
        // run_dialogue handles a run itself and does not come here with one; the case writes
        // nothing and leaves with 0.
        case command_kind::run:
            break;
    }
    return 0;
}
