// The filter dialogs that are no menu of their own: deletion, mode, reset
// and the documentation.
#include "menus/filter_dialogs.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/console_input.h"
#include "console/terminal_text.h"
#include "filter/filter_set.h"
#include "ingest/text_field.h"
#include "menus/menu_runner.h"
#include "menus/mode_name.h"

// These dialogs each run once per call, and every change goes through the shared filter set: a
// listing numbers its filters for deletion, a choice switches the mode, and a reset clears
// everything. For deletion, one table of categories drives both the listing and the search for the
// chosen number, so the two agree on which filter a number means. The mode dialog borrows the item
// table and the lookup of the looping menus but not their loop, so a wrong answer ends it with a
// message.
static constexpr char MSG_NOTHING_TO_DELETE[] = "Keine Filter gesetzt zum Löschen.";
static constexpr char MSG_DELETE_HEADING[] = "\nFILTER LÖSCHEN";
static constexpr char MSG_DELETE_LISTING[] = "Aktuell gesetzte Filter:";
static constexpr char MSG_DELETE_PROMPT[] = "Auswahl: (1-%d) oder 0 für Abbrechen: ";
static constexpr char MSG_DELETE_INVALID[] = "FEHLER: Ungültige Auswahl!";
static constexpr char MSG_EXCLUDE_LABEL[] = "(ausschließen)";
static constexpr char MSG_INCLUDE_LABEL[] = "(einschließen)";

static constexpr char MSG_MODE_HEADING[] = "FILTER-MODUS";
static constexpr char MSG_MODE_CURRENT[] = "Aktueller Modus: %s\n";
static constexpr char MSG_MODE_WARNING[] = "\nACHTUNG:";
static constexpr char MSG_MODE_SCOPE[] = "Der Modus wirkt sich nur auf inklusive Filter aus.";
static constexpr char MSG_MODE_EXCLUSIONS[] =
    "Die exklusiven Filter arbeiten immer im OR-Modus und \n"
    "schließen jeden Eintrag aus, der zu einem beliebigen Exklusions-Filter passt.\n"
    "Exklusions-Filter haben immer Vorrang.";
static constexpr char MSG_MODE_PROMPT[] = "\nAuswahl: ";
static constexpr char MSG_MODE_AND_SET[] = ">Filter-Modus auf AND gesetzt.";
static constexpr char MSG_MODE_OR_SET[] = ">Filter-Modus auf OR gesetzt.";
static constexpr char MSG_MODE_CATEGORY_SET[] = ">Filter-Modus auf KATEGORIE gesetzt.";
static constexpr char MSG_MODE_INVALID[] = "Ungültige Auswahl!";

static constexpr char MSG_RESET_DONE[] = ">Alle Filter zurückgesetzt.";

// The documentation, one text per line.
static constexpr const char* FILTER_DOCUMENTATION[] = {
    "\nFILTER-DOKUMENTATION",
    "\nEXKLUSIONS-FILTER (immer OR-Logik, unabhängig vom Modus):",
    "Beispiel: !('uptime' OR 'scanner')",
    "> Schließt ALLE Einträge aus, die 'uptime' ODER 'scanner' enthalten\n",
    "INKLUSIONS-FILTER im AND-Modus:",
    "Beispiel: ('bot' AND 'crawl')",
    "> Zeigt nur Einträge mit BEIDEN Begriffen\n",
    "INKLUSIONS-FILTER im OR-Modus:",
    "Beispiel: ('bot' OR 'crawl')",
    "> Zeigt Einträge mit 'bot' ODER 'crawl'\n",
    "KOMBINATION: Exklusion + Inklusion:",
    "AND-Modus: !('uptime') AND ('bot' AND 'crawl')",
    "OR-Modus:  !('uptime') AND ('bot' OR 'crawl')\n",
    "PRAKTISCHE ANWENDUNGSFÄLLE:",
    "Malware-Erkennung:",
    "  '.git' OR '.env' OR '/admin'",
    "  > Verdächtige Pfad-Zugriffe\n",
    "Bot-Traffic bereinigen:",
    "  !('bot') AND Status=200 AND Method='GET'",
    "  > Nur menschliche, erfolgreiche GET-Anfragen\n",
    "Zeitraum-Analyse:",
    "  Time='08:00-18:00' AND Status=500",
    "  > Server-Fehler nur während Geschäftszeiten\n",
    "DDoS-Verdacht:",
    "  Status=429 OR Status=503 OR Status=500",
    "  > Alle Überlastungs- und Fehler-Codes",
};

namespace {

// Any nonzero flag counts as an exclusion, not just 1.
const char* kind_label(int32_t is_exclude) {
    return is_exclude != 0 ? MSG_EXCLUDE_LABEL : MSG_INCLUDE_LABEL;
}

// Each of these writers prints `number` as given and uses `position` as a zero-based index into
// its own list. None checks the index, so the caller must keep it below the category's count.
void list_status(int32_t number, int32_t position) {
    const status_filter& filter = filters.status_filters[position];
    std::printf("%d. Status-Code: %d %s\n", number, filter.code, kind_label(filter.is_exclude));
}
void list_method(int32_t number, int32_t position) {
    const method_filter& filter = filters.method_filters[position];
    // shown_text's result is a temporary that lives until the end of this statement. Keeping its
    // c_str() in a variable for a later printf would leave a dangling pointer.
    std::printf("%d. HTTP-Methode: \"%s\" %s\n", number, shown_text(filter.pattern).c_str(),
                kind_label(filter.is_exclude));
}
void list_ip(int32_t number, int32_t position) {
    const ip_filter& filter = filters.ip_filters[position];
    std::printf("%d. IP-Adresse: %s %s\n", number, shown_text(filter.ip_address).c_str(),
                kind_label(filter.is_exclude));
}
void list_user_agent(int32_t number, int32_t position) {
    const user_agent_filter& filter = filters.user_agent_filters[position];
    std::printf("%d. User-Agent: \"%s\" %s\n", number, shown_text(filter.pattern).c_str(),
                kind_label(filter.is_exclude));
}
void list_url(int32_t number, int32_t position) {
    const url_filter& filter = filters.url_filters[position];
    std::printf("%d. URL-Pfad: \"%s\" %s\n", number, shown_text(filter.pattern).c_str(),
                kind_label(filter.is_exclude));
}
void list_time(int32_t number, int32_t position) {
    const time_filter& filter = filters.time_filters[position];
    const log_time& start = filter.start;
    const log_time& end = filter.end;
    // Day, month and clock parts are padded to two digits, the year is not: day 5, month 3, year
    // 2024, 8 o'clock gives "05.03.2024 08:00:00".
    std::printf("%d. Zeitraum: %02d.%02d.%d %02d:%02d:%02d - %02d.%02d.%d %02d:%02d:%02d %s\n",
                number, start.day, start.month, start.year, start.hour, start.minute, start.second,
                end.day, end.month, end.year, end.hour, end.minute, end.second,
                kind_label(filter.is_exclude));
}

// One category of the deletion list: how a filter is listed and what its
// removal confirms.
struct deletion_row {
    // Selects the list that is counted and deleted from. It must be the list that write_line
    // reads, or the count would bound the wrong array.
    filter_category category;
    void (*write_line)(int32_t number, int32_t position);
    // Written by puts, so it needs no line break of its own and a percent sign would have no
    // special meaning.
    const char* confirmation;
};

// The numbering order of the list; time comes last.
constexpr deletion_row DELETION_ROWS[] = {
    {filter_category::status, list_status, ">Status-Code Filter gelöscht."},
    {filter_category::method, list_method, ">Method-Filter gelöscht."},
    {filter_category::ip, list_ip, ">IP-Filter gelöscht."},
    {filter_category::user_agent, list_user_agent, ">User-Agent Filter gelöscht."},
    {filter_category::url, list_url, ">URL-Filter gelöscht."},
    {filter_category::time, list_time, ">Zeitraum-Filter gelöscht."},
};

// The running number goes on across categories while the position restarts at 0 in each. With two
// status filters and three IP filters, the IP filters are listed as 3, 4 and 5. An empty category
// writes nothing and uses up no number.
void list_all_filters() {
    int32_t number = 1;
    for (const deletion_row& row : DELETION_ROWS) {
        int32_t count = filter_count(row.category);
        for (int32_t position = 0; position < count; ++position) row.write_line(number++, position);
    }
}

// Removes the filter with running number `number` (1 to the total).
void delete_numbered_filter(int32_t number) {
    // Turns the running number back into a category and a position by subtracting the counts of
    // the rows passed. With two status, no method and three IP filters, number 4 becomes 2 after
    // the status row, stays 2 after the method row, and falls within the IP row at position 1, its
    // second filter. This holds as long as no filter is added or removed between listing and
    // deletion.
    int32_t remaining = number;
    for (const deletion_row& row : DELETION_ROWS) {
        int32_t count = filter_count(row.category);
        if (remaining <= count) {
            // Running numbers start at 1, positions at 0.
            remove_filter_at(row.category, remaining - 1);
            std::puts(row.confirmation);
            // Leaving here is necessary: if the loop went on, the subtraction would bring
            // `remaining` to 0 or below, and the next row would match with a negative position.
            return;
        }
        remaining -= count;
    }
}

// A menu_item's action takes no arguments, so each mode has its own small function that sets it
// and then confirms it.
void choose_and_mode() {
    set_filter_mode(FILTER_MODE_AND);
    std::puts(MSG_MODE_AND_SET);
}
void choose_or_mode() {
    set_filter_mode(FILTER_MODE_OR);
    std::puts(MSG_MODE_OR_SET);
}
void choose_category_mode() {
    set_filter_mode(FILTER_MODE_CATEGORY);
    std::puts(MSG_MODE_CATEGORY_SET);
}

// The place in this array decides which number selects an option; the digit in the label is just
// text. When an option is moved or inserted, the labels must be renumbered to match. Every option
// has an action, which menu_filter_mode relies on when it calls without a null check.
constexpr menu_item MODE_OPTIONS[] = {
    {"1. AND-Modus", choose_and_mode},
    {"2. OR-Modus", choose_or_mode},
    {"3. Detaillierte Beispiele", print_filter_examples},
    {"4. KATEGORIE-Modus (ODER innerhalb, UND zwischen Kategorien)", choose_category_mode},
};

}  // namespace

// Deletes at most one filter per call. The numbers are worked out afresh each time, so a number
// seen in an earlier listing may name another filter after a deletion.
void menu_delete_filters() {
    int32_t total = total_filter_count();
    // Nothing to list, so no prompt either.
    if (total == 0) {
        std::puts(MSG_NOTHING_TO_DELETE);
        return;
    }
    std::puts(MSG_DELETE_HEADING);
    std::puts(MSG_DELETE_LISTING);
    list_all_filters();
    std::printf(MSG_DELETE_PROMPT, total);
    int32_t number = read_safe_integer();
    // 0 cancels without a word.
    if (number == 0) return;
    // Input without a number ends up here too, since it reads as -1. The check also protects
    // delete_numbered_filter, which would take a negative number for a position in the first row.
    if (number < 1 || number > total) {
        std::puts(MSG_DELETE_INVALID);
        return;
    }
    delete_numbered_filter(number);
}

// Option 3 prints the documentation and leaves the mode as it is; the other options switch it.
// Either way the dialog returns afterwards instead of asking again.
void menu_filter_mode() {
    std::puts(MSG_MODE_HEADING);
    std::printf(MSG_MODE_CURRENT, mode_name(filters.mode));
    std::puts(MSG_MODE_WARNING);
    std::puts(MSG_MODE_SCOPE);
    std::puts(MSG_MODE_EXCLUSIONS);
    std::puts(MSG_MODE_PROMPT);
    write_items(MODE_OPTIONS);
    int32_t choice = read_safe_integer();
    // No number is passed over in silence.
    if (choice == NO_NUMBER) return;
    // A choice of 0 or one above the number of options yields nullptr, so 0 is reported as invalid
    // here, whereas in the deletion dialog it cancels.
    const menu_item* option = item_numbered(MODE_OPTIONS, choice);
    if (option == nullptr) {
        std::puts(MSG_MODE_INVALID);
        return;
    }
    option->action();
}

// Acts at once, with no question beforehand.
void menu_reset_filters() {
    reset_filters();
    std::puts(MSG_RESET_DONE);
}

// Since puts adds a line break of its own, a text that ends in one leaves a blank line after it.
void print_filter_examples() {
    for (const char* line : FILTER_DOCUMENTATION) std::puts(line);
}
