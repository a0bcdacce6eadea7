// A view that runs out of memory says so and the menu comes back; an export
// that runs out leaves no file and the earlier one whole.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fault_support.h"
#include "filter/filter_set.h"
#include "menu_test_support.h"
#include "menus/display_menu.h"
#include "menus/filter_menu.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string OUT_OF_MEMORY = "ERROR: Nicht genügend Arbeitsspeicher!\n";
const std::string BACK_IN_THE_MENU = "PREVIEW:\n";
const std::string OLD_EXPORT = "earlier export\n";

// The address and user agent are long enough for the rankings' tally to
// copy them.
log_entry request(const char* url) {
    log_entry entry = blank_entry();
    std::strcpy(entry.ip_address, "2001:db8::a:b:c:d");
    std::strcpy(entry.url_path, url);
    std::strcpy(entry.user_agent, "curl/8.0 libcurl/8.0.1");
    entry.status_code = 200;
    return entry;
}

using out_of_memory = in_temporary_directory;

TEST_F(out_of_memory, a_view_says_so_and_the_menu_comes_back) {
    // Beyond the ten records of the preview, one whose row needs memory to
    // be escaped.
    std::vector<log_entry> records(10, request("/b"));
    records.push_back(request("/\x1b[2J/a/longer/path"));
    const std::string tenth_row =
        "2001:db8::a:b:c:d | GET     | /b                     | 200    | 0     | curl/8.0 "
        "libcurl/8.0.1"
        "               | 01.01.2024 00:00:00\n";
    struct row {
        const char* why;
        std::string input;             // to the display menu
        std::size_t smallest_failing;  // allocation size
        std::string before;            // what the message follows
    };
    const row rows[] = {
        {"the export's write buffer", "2\nold\n5\n", 64 * 1024,
         "Dateiname für Timesketch-Export eingeben (ohne .csv): "},
        {"the counts of the address ranking", "3\n5\n", sizeof(uint32_t), "Auswahl: "},
        {"the tally of the user-agent ranking", "4\n5\n", 16 * 1024, "Auswahl: "},
        {"the escaped text of a table row", "1\n5\n", 0, tenth_row},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        std::ofstream("old.csv") << OLD_EXPORT;
        install_entries(records);
        const dialog_result result = run_dialog(r.input, [&] {
            failing_allocations none_large(r.smallest_failing);
            menu_show_entries();
        });
        EXPECT_FALSE(result.input_ended);
        const std::size_t message = result.output.find(r.before + OUT_OF_MEMORY);
        ASSERT_NE(message, std::string::npos) << result.output;
        EXPECT_EQ(result.output.compare(message + r.before.size() + OUT_OF_MEMORY.size(),
                                        BACK_IN_THE_MENU.size(), BACK_IN_THE_MENU),
                  0)
            << result.output;
        EXPECT_EQ(file_text("old.csv"), OLD_EXPORT);
        EXPECT_EQ(std::distance(fs::directory_iterator("."), fs::directory_iterator()), 1);
    }
}

// A filter whose match set finds no memory is not added: the dialog ends
// in the message instead of its confirmation, and the menu comes back.
TEST_F(out_of_memory, a_filter_without_memory_for_its_match_set_is_not_added) {
    install_entries(std::vector<log_entry>(11, request("/b")));
    for (const int32_t before : {0, 1}) {
        SCOPED_TRACE(std::to_string(before) + " filters before");
        reset_filters();
        if (before == 1) append_filter(status_filter{200, 0});
        const dialog_result result = run_dialog("1\n404\n1\n7\n", [] {
            failing_allocations none;
            menu_set_filters();
        });
        EXPECT_FALSE(result.input_ended);
        EXPECT_NE(result.output.find("(Status 404 NICHT anzeigen)\nAuswahl: " + OUT_OF_MEMORY +
                                     BACK_IN_THE_MENU),
                  std::string::npos)
            << result.output;
        EXPECT_EQ(result.output.find("hinzugefügt"), std::string::npos);
        EXPECT_EQ(total_filter_count(), before);
    }
}

TEST_F(out_of_memory, the_panel_says_so_and_the_menu_still_shows) {
    install_entries({request("/\x1b[2J/a/longer/path")});
    const dialog_result result = run_dialog("5\n", [] {
        failing_allocations none;
        menu_show_entries();
    });
    EXPECT_FALSE(result.input_ended);
    EXPECT_NE(
        result.output.find("------------------\n" + OUT_OF_MEMORY + "\nANZEIGEN UND EXPORTIEREN\n"),
        std::string::npos)
        << result.output;
}

}  // namespace
