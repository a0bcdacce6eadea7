// The filter management menu and the filter-setting menu.
#include "menus/filter_menu.h"

#include "menus/filter_dialogs.h"
#include "menus/filter_prompts.h"
#include "menus/menu_runner.h"

namespace {

// Ties the item labels of the two filter menus to the dialogs that carry them out; both tables are
// run by run_menu. The setting menu is an item of the management menu, so it runs nested inside
// it, and going back from it leads to the management menu.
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

// Both menus pass null for the two optional parts: no status line under the heading, and no
// message of their own for input that is no number.
constexpr looping_menu MANAGEMENT_MENU = {"\nFILTER VERWALTEN", nullptr, MANAGEMENT_ITEMS, nullptr};
constexpr looping_menu SETTING_MENU = {"\nFILTER SETZEN", nullptr, SETTING_ITEMS, nullptr};

}  // namespace

void menu_filter_management() {
    run_menu(MANAGEMENT_MENU);
}

void menu_set_filters() {
    run_menu(SETTING_MENU);
}
