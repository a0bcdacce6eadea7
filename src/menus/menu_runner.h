// The menu runner: numbered items of label and action, the loop that shows
// them with the status panel and acts on the choice.
#ifndef VELDRASK_MENUS_MENU_RUNNER_H
#define VELDRASK_MENUS_MENU_RUNNER_H

#include <cstdint>
#include <span>

// The prompt after the items of a menu and the options of a question.
inline constexpr char MSG_CHOICE_PROMPT[] = "Auswahl: ";

// One numbered line of a menu and what choosing it does. In a looping menu
// the item without an action leads back.
struct menu_item {
    const char* label;
    void (*action)();
};

// A menu that is shown again after every choice until its item without an
// action is chosen.
struct looping_menu {
    const char* heading;
    void (*write_details)();  // lines between heading and items; nullptr for none
    std::span<const menu_item> items;
    const char* no_number_message;  // nullptr: no number shows the menu again in silence
};

// Writes the labels of `items`, one line each.
void write_items(std::span<const menu_item> items);

// The item numbered `choice` (numbers start at 1), or nullptr when `choice`
// names none of `items`.
const menu_item* item_numbered(std::span<const menu_item> items, int32_t choice);

// Writes the status panel, the heading, the details, the items and the
// prompt, then acts on the answer: no number writes no_number_message, a
// number beyond the items "Ungültige Auswahl! Bitte wählen Sie 1-<count>.",
// and an item runs its action; then all again. Returns when the item without
// an action is chosen. A panel or an action that runs out of memory ends
// with "ERROR: Nicht genügend Arbeitsspeicher!" and the menu goes on. Lets
// end_of_input through.
void run_menu(const looping_menu& menu);

#endif
