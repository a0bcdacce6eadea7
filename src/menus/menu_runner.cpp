// The loop every menu runs: panel, items, prompt, choice.
#include "menus/menu_runner.h"

#include <cstddef>
#include <cstdio>
#include <new>

#include "console/console_input.h"
#include "menus/status_panel.h"

static constexpr char MSG_OUT_OF_RANGE[] = "Ungültige Auswahl! Bitte wählen Sie 1-%d.\n";
static constexpr char MSG_OUT_OF_MEMORY[] = "ERROR: Nicht genügend Arbeitsspeicher!\n";

namespace {

// Runs a view or an action; when it runs out of memory, says so and
// returns, the memory it took released on the way out.
void run_within_memory(void (*step)()) {
    try {
        step();
    } catch (const std::bad_alloc&) {
        std::fputs(MSG_OUT_OF_MEMORY, stdout);
    }
}

}  // namespace

void write_items(std::span<const menu_item> items) {
    for (const menu_item& item : items) std::puts(item.label);
}

const menu_item* item_numbered(std::span<const menu_item> items, int32_t choice) {
    if (choice < 1 || static_cast<std::size_t>(choice) > items.size()) return nullptr;
    return &items[static_cast<std::size_t>(choice) - 1];
}

void run_menu(const looping_menu& menu) {
    for (;;) {
        run_within_memory(show_status);
        std::puts(menu.heading);
        if (menu.write_details != nullptr) menu.write_details();
        write_items(menu.items);
        std::fputs(MSG_CHOICE_PROMPT, stdout);
        int32_t choice = read_safe_integer();
        if (choice == NO_NUMBER) {
            if (menu.no_number_message != nullptr) std::puts(menu.no_number_message);
            continue;
        }
        const menu_item* item = item_numbered(menu.items, choice);
        if (item == nullptr) {
            std::printf(MSG_OUT_OF_RANGE, static_cast<int>(menu.items.size()));
            continue;
        }
        // The item without an action leads back.
        if (item->action == nullptr) return;
        run_within_memory(item->action);
    }
}
