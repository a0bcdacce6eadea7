// The display and export menu, with the question before a large table.
#include "menus/display_menu.h"

#include <cstdint>
#include <cstdio>

#include "console/console_input.h"
#include "filter/passing_set.h"
#include "menus/export_dialog.h"
#include "menus/menu_runner.h"
#include "reports/entry_table.h"
#include "reports/rankings.h"
#include "reports/timeline.h"

static constexpr char MSG_HEADING[] = "\nANZEIGEN UND EXPORTIEREN";
static constexpr char MSG_AVAILABLE[] = "Aktuell %d gefilterte Einträge verfügbar.\n";
static constexpr char MSG_LARGE_WARNING[] =
    "WARNUNG: Die Anzeige von %d Einträgen ist in der Kommandozeile nur schlecht darstellbar.\n";
static constexpr char MSG_LARGE_QUESTION[] = "Möchten Sie trotzdem fortfahren? (1=Ja, 0=Nein): ";
static constexpr char MSG_DISPLAY_CANCELLED[] =
    "Anzeige abgebrochen. Tipp: Verwenden Sie den Export für große Datenmengen.";

namespace {

void write_available_count() {
    std::printf(MSG_AVAILABLE, count_filtered_entries());
}

// The full table; above the limit only after the user agrees. The count is
// the one the menu has just shown: nothing changes the filters in between.
void show_full_table() {
    int32_t current_count = count_filtered_entries();
    if (current_count > LARGE_DISPLAY_LIMIT) {
        std::printf(MSG_LARGE_WARNING, current_count);
        std::fputs(MSG_LARGE_QUESTION, stdout);
        if (read_safe_integer() != 1) {
            std::puts(MSG_DISPLAY_CANCELLED);
            return;
        }
    }
    show_filtered_entries(0);
}

// The ranking items name the length of the rankings.
static_assert(TOP_COUNT == 20);

constexpr menu_item DISPLAY_ITEMS[] = {
    {"1. Vollständig anzeigen", show_full_table},
    {"2. Zu .csv exportieren (Timesketch-kompatibel)", export_filtered_entries},
    {"3. Top 20 IP-Adressen", show_top_x_ips},
    {"4. Top 20 User-Agents", show_top_user_agents},
    {"5. Zurück zum Hauptmenü", nullptr},
    {"6. Top 20 URL-Pfade", show_top_url_paths},
    {"7. Zeitverlauf (Anfragen pro Stunde)", show_timeline},
    {"8. Zu .jsonl exportieren (alle Felder)", export_all_fields},
};

constexpr looping_menu DISPLAY_MENU = {MSG_HEADING, write_available_count, DISPLAY_ITEMS, nullptr};

}  // namespace

void menu_show_entries() {
    run_menu(DISPLAY_MENU);
}
