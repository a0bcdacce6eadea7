#include "menus/filter_menu.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "main/console_input.h"
#include "menus/filter_dialogs.h"
#include "menus/filter_prompts.h"
#include "menus/status_panel.h"

static constexpr char MSG_CHOICE_PROMPT[] = "Auswahl: ";
static constexpr char MSG_OUT_OF_RANGE[] = "Ungültige Auswahl! Bitte wählen Sie 1-%d.\n";

namespace {

// One numbered item; the item without an action leads back.
struct menu_item {
    const char* label;
    void (*action)();
};

constexpr menu_item MANAGEMENT_ITEMS[] = {
    {"1. Filter setzen", menu_set_filters},
    {"2. Filter löschen", menu_delete_filters},
    {"3. Filter-Modus (AND/OR)", menu_filter_mode},
    {"4. Filter zurücksetzen", menu_reset_filters},
    {"5. Zeige Filter-Dokumentation", print_filter_examples},
    {"6. Zurück zum Hauptmenü", nullptr},
};

// The items follow the menu's own order of the kinds.
constexpr menu_item SETTING_ITEMS[] = {
    {"1. Status-Code (exakte Suche)", add_status_filter},
    {"2. IP-Adresse (exakte Suche)", add_ip_filter},
    {"3. Zeitraum (interaktiv)", add_time_filter},
    {"4. User-Agent (Freitext)", add_user_agent_filter},
    {"5. HTTP-Methode (Freitext)", add_method_filter},
    {"6. URL-Pfad (Freitext)", add_url_filter},
    {"7. Zurück", nullptr},
};

// Shows the panel and the items until the back item is chosen; a
// non-number is passed over in silence.
template <std::size_t N>
void run_menu(const char* heading, const menu_item (&items)[N]) {
    constexpr auto item_count = static_cast<int32_t>(N);
    for (;;) {
        show_status();
        std::puts(heading);
        for (const menu_item& item : items) std::puts(item.label);
        std::fputs(MSG_CHOICE_PROMPT, stdout);
        int32_t choice = read_safe_integer();
        if (choice == -1) continue;
        if (choice < 1 || choice > item_count) {
            std::printf(MSG_OUT_OF_RANGE, item_count);
            continue;
        }
        void (*action)() = items[choice - 1].action;
        if (action == nullptr) return;
        action();
    }
}

}  // namespace

void menu_filter_management() {
    run_menu("\nFILTER VERWALTEN", MANAGEMENT_ITEMS);
}

void menu_set_filters() {
    run_menu("\nFILTER SETZEN", SETTING_ITEMS);
}
