// The main menu and the main loop, which ends the program in order when the
// input runs out.
#include "main/main_menu.h"

#include <cstdio>

#include "console/console_input.h"
#include "menus/display_menu.h"
#include "menus/filter_menu.h"
#include "menus/menu_runner.h"
#include "reports/statistics.h"

namespace {

constexpr char MSG_NOT_A_NUMBER[] = "FEHLER: Bitte geben Sie eine gültige Zahl ein!";
constexpr char MSG_PROGRAM_END[] = "Programmende";

constexpr menu_item MAIN_ITEMS[] = {
    {"1. Filter verwalten", menu_filter_management},
    {"2. Anzeigemodi", menu_show_entries},
    {"3. Statistiken anzeigen", show_statistics},
    {"4. Beenden", nullptr},
};

// Unlike the menus below it, the main menu answers no number with a message.
constexpr looping_menu MAIN_MENU = {"\nHauptmenü:", nullptr, MAIN_ITEMS, MSG_NOT_A_NUMBER};

}  // namespace

void run_main_loop() {
    try {
        run_menu(MAIN_MENU);
    } catch (const end_of_input&) {
        // Scripted input has run out: end as if the user had chosen to.
    }
    std::puts(MSG_PROGRAM_END);
}
