#include "menus/display_menu.h"

#include <cstdint>
#include <cstdio>
#include <iterator>

#include "filter/filter_eval.h"
#include "main/console_input.h"
#include "menus/status_panel.h"
#include "reports/csv_export.h"
#include "reports/entry_table.h"
#include "reports/rankings.h"

static constexpr char MSG_HEADING[] = "\nANZEIGEN UND EXPORTIEREN";
static constexpr char MSG_AVAILABLE[] = "Aktuell %d gefilterte Einträge verfügbar.\n";
static constexpr char MSG_ITEM_TABLE[] = "1. Vollständig anzeigen";
static constexpr char MSG_ITEM_EXPORT[] = "2. Zu .csv exportieren (Timesketch-kompatibel)";
static constexpr char MSG_ITEM_TOP_IPS[] = "3. Top %d IP-Adressen\n";
static constexpr char MSG_ITEM_TOP_AGENTS[] = "4. Top %d User-Agents\n";
static constexpr char MSG_ITEM_BACK[] = "5. Zurück zum Hauptmenü";
static constexpr char MSG_CHOICE_PROMPT[] = "Auswahl: ";
static constexpr char MSG_OUT_OF_RANGE[] = "Ungültige Auswahl! Bitte wählen Sie 1-%d.\n";
static constexpr char MSG_LARGE_WARNING[] =
    "WARNUNG: Die Anzeige von %d Einträgen ist in der Kommandozeile nur schlecht darstellbar.\n";
static constexpr char MSG_LARGE_QUESTION[] = "Möchten Sie trotzdem fortfahren? (1=Ja, 0=Nein): ";
static constexpr char MSG_DISPLAY_CANCELLED[] =
    "Anzeige abgebrochen. Tipp: Verwenden Sie den Export für große Datenmengen.";

namespace {

// The full table; above the limit only after the user agrees.
void show_full_table(int32_t current_count) {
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

// The views of items 1 to 4, given the count taken for this display; the
// item after them leads back.
constexpr void (*const VIEWS[])(int32_t current_count) = {
    show_full_table,
    [](int32_t) { export_filtered_entries(); },
    [](int32_t) { show_top_x_ips(); },
    [](int32_t) { show_top_user_agents(); },
};
constexpr auto BACK_ITEM = static_cast<int32_t>(std::size(VIEWS)) + 1;

void write_items() {
    std::puts(MSG_ITEM_TABLE);
    std::puts(MSG_ITEM_EXPORT);
    std::printf(MSG_ITEM_TOP_IPS, TOP_COUNT);
    std::printf(MSG_ITEM_TOP_AGENTS, TOP_COUNT);
    std::puts(MSG_ITEM_BACK);
}

}  // namespace

void menu_show_entries() {
    for (;;) {
        show_status();
        std::puts(MSG_HEADING);
        int32_t current_count = count_filtered_entries();
        std::printf(MSG_AVAILABLE, current_count);
        write_items();
        std::fputs(MSG_CHOICE_PROMPT, stdout);
        int32_t choice = read_safe_integer();
        // A non-number shows the menu again without a message.
        if (choice == -1) continue;
        if (choice == BACK_ITEM) return;
        if (choice < 1 || choice > BACK_ITEM) {
            std::printf(MSG_OUT_OF_RANGE, BACK_ITEM);
            continue;
        }
        VIEWS[choice - 1](current_count);
    }
}
