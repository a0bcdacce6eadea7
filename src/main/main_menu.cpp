#include "main/main_menu.h"

#include <cstdio>
#include <iterator>

#include "main/console_input.h"
#include "menus/display_menu.h"
#include "menus/filter_menu.h"
#include "menus/status_panel.h"
#include "reports/statistics.h"

namespace {

constexpr char MSG_NOT_A_NUMBER[] = "FEHLER: Bitte geben Sie eine gültige Zahl ein!";
constexpr char MSG_OUT_OF_RANGE[] = "Ungültige Auswahl! Bitte wählen Sie 1-4.";
constexpr char MSG_PROGRAM_END[] = "Programmende";

constexpr int32_t CHOICE_END = 4;

struct menu_item {
    const char* label;
    void (*action)();
};

constexpr menu_item MAIN_MENU_ITEMS[] = {
    {"1. Filter verwalten", menu_filter_management},
    {"2. Anzeigemodi", menu_show_entries},
    {"3. Statistiken anzeigen", show_statistics},
    {"4. Beenden", nullptr},
};

void act_on(int32_t choice) {
    if (choice == -1) {
        std::puts(MSG_NOT_A_NUMBER);
    } else if (choice >= 1 && choice < CHOICE_END) {
        MAIN_MENU_ITEMS[choice - 1].action();
    } else if (choice != CHOICE_END) {
        std::puts(MSG_OUT_OF_RANGE);
    }
}

}  // namespace

void show_main_menu() {
    std::puts("\nHauptmenü:");
    for (const menu_item& item : MAIN_MENU_ITEMS) std::puts(item.label);
    std::fputs("Auswahl: ", stdout);
}

void run_main_loop() {
    try {
        int32_t choice = 0;
        while (choice != CHOICE_END) {
            show_status();
            show_main_menu();
            choice = read_safe_integer();
            act_on(choice);
        }
    } catch (const end_of_input&) {
        // Scripted input has run out: end as if the user had chosen to.
    }
    std::puts(MSG_PROGRAM_END);
}
