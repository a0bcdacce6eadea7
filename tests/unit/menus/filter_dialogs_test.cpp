/*
 * Feeds typed answers to the dialogs that delete filters, choose the filter mode and reset the
 * set, then compares both the text written and the global filter set left behind. A deletion is
 * chosen by its number in the printed listing, whose order is not the storage order, so the
 * expected counts show whether the right filter went. Deleting filters leaves the mode as it was,
 * whereas the reset puts it back to AND.
 */
#include "menus/filter_dialogs.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "filter/filter_set.h"
#include "menu_test_support.h"
#include "menus/status_panel.h"
#include "test_support.h"

namespace {

// Status 404 out and 200 in, method GET in, all of March 2024 in, user
// agent bot out: time is stored before the user agent but listed last.
void add_deletion_example() {
    // The last argument decides the sense, 1 for excluding and 0 for including. The two status
    // filters are listed in the order they are added here, so 404 has to come first to be number
    // 1.
    add_status(404, 1);
    add_status(200, 0);
    add_method("GET", 0);
    add_time({1, 3, 2024, 0, 0, 0}, {31, 3, 2024, 23, 59, 59}, 0);
    add_user_agent("bot", 1);
}

// The upper bound in the prompt is the number of filters set. The listing ends without a line feed
// because typed input is not part of the output, so a reply follows the prompt directly.
const std::string DELETION_EXAMPLE_LISTING =
    "\nFILTER LÖSCHEN\n"
    "Aktuell gesetzte Filter:\n"
    "1. Status-Code: 404 (ausschließen)\n"
    "2. Status-Code: 200 (einschließen)\n"
    "3. HTTP-Methode: \"GET\" (einschließen)\n"
    "4. User-Agent: \"bot\" (ausschließen)\n"
    "5. Zeitraum: 01.03.2024 00:00:00 - 31.03.2024 23:59:59 (einschließen)\n"
    "Auswahl: (1-5) oder 0 für Abbrechen: ";

// Counts in storage order: status, method, ip, time, user agent, url.
std::array<int32_t, 6> counts() {
    // For the untouched deletion example this gives {2, 1, 0, 1, 1, 0}, the value expected
    // whenever an answer must delete nothing.
    return {filters.status_count, filters.method_count,     filters.ip_count,
            filters.time_count,   filters.user_agent_count, filters.url_count};
}

// The part of the dialog's head that follows the line naming the current mode and does not depend
// on that mode.
const std::string MODE_HEAD_REST =
    "\nACHTUNG:\n"
    "Der Modus wirkt sich nur auf inklusive Filter aus.\n"
    "Die exklusiven Filter arbeiten immer im OR-Modus und \n"
    "schließen jeden Eintrag aus, der zu einem beliebigen Exklusions-Filter passt.\n"
    "Exklusions-Filter haben immer Vorrang.\n"
    "\nAuswahl: \n"
    "1. AND-Modus\n"
    "2. OR-Modus\n"
    "3. Detaillierte Beispiele\n"
    "4. KATEGORIE-Modus (ODER innerhalb, UND zwischen Kategorien)\n";

// The mode as the dialog names it.
const char* mode_word(int32_t mode) {
    // Category is tested first, since the line below knows just two outcomes and would call it OR.
    if (mode == FILTER_MODE_CATEGORY) return "KATEGORIE";
    return mode == FILTER_MODE_AND ? "AND" : "OR";
}

}  // namespace

class filter_dialogs : public veldrask_test {};

TEST_F(filter_dialogs, deletion_of_the_worked_example) {
    struct row {
        const char* why;
        const char* answer;
        std::string after_prompt;
        std::array<int32_t, 6> counts;
    };
    // Answer 4 must lower the fifth count, the user agent, and answer 5 the fourth, the time. Code
    // that took the listing number for a storage position would swap these two rows. The wrong
    // answers cover one past the end, a negative number and a word.
    const row rows[] = {
        {"4 is the user agent, listed before time",
         "4\n",
         ">User-Agent Filter gelöscht.\n",
         {2, 1, 0, 1, 0, 0}},
        {"5 is the time filter, although stored fourth",
         "5\n",
         ">Zeitraum-Filter gelöscht.\n",
         {2, 1, 0, 0, 1, 0}},
        {"1 is the first status filter",
         "1\n",
         ">Status-Code Filter gelöscht.\n",
         {1, 1, 0, 1, 1, 0}},
        {"0 cancels in silence", "0\n", "", {2, 1, 0, 1, 1, 0}},
        {"N + 1", "6\n", "FEHLER: Ungültige Auswahl!\n", {2, 1, 0, 1, 1, 0}},
        {"a negative number", "-3\n", "FEHLER: Ungültige Auswahl!\n", {2, 1, 0, 1, 1, 0}},
        {"a word", "fünf\n", "FEHLER: Ungültige Auswahl!\n", {2, 1, 0, 1, 1, 0}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        // A row may delete one of the filters, so the example is built afresh each time and the
        // numbers 1 to 5 keep their meaning.
        reset_filters();
        add_deletion_example();
        dialog_result result = run_dialog(r.answer, menu_delete_filters);
        // One line of input is enough for the dialog: after a wrong answer it returns and does not
        // ask again, which would have run into the end of the input.
        EXPECT_FALSE(result.input_ended);
        EXPECT_EQ(result.output, DELETION_EXAMPLE_LISTING + r.after_prompt);
        EXPECT_EQ(counts(), r.counts);
    }
}

TEST_F(filter_dialogs, deletion_listing_of_ip_url_and_short_time_parts) {
    // Added first but listed last, so the listing goes by category and not by the order of adding.
    // Day, month and the clock parts are padded to two digits while the year is not: {2, 3, 0, 4,
    // 5, 6} becomes "02.03.0 04:05:06".
    add_time({2, 3, 0, 4, 5, 6}, {1, 1, 10000, 0, 0, 0}, 1);
    add_url("/a", 0);
    add_ip("10.0.0.1", 1);

    // Answering 0 shows the listing without deleting anything.
    dialog_result result = run_dialog("0\n", menu_delete_filters);

    EXPECT_EQ(result.output,
              "\nFILTER LÖSCHEN\n"
              "Aktuell gesetzte Filter:\n"
              "1. IP-Adresse: 10.0.0.1 (ausschließen)\n"
              "2. URL-Pfad: \"/a\" (einschließen)\n"
              "3. Zeitraum: 02.03.0 04:05:06 - 01.01.10000 00:00:00 (ausschließen)\n"
              "Auswahl: (1-3) oder 0 für Abbrechen: ");
}

TEST_F(filter_dialogs, deleting_the_first_of_three_urls_keeps_the_order) {
    add_url("/a", 0);
    add_url("/b", 0);
    add_url("/c", 0);
    // With OR set, the panel joins the remaining URLs with OR, which lets the check below see
    // their order in one line.
    set_filter_mode(FILTER_MODE_OR);

    // Number 1 is "/a" this time. After its removal the others move up, so the same answer later
    // deletes "/b" and then "/c".
    EXPECT_TRUE(
        ends_with(run_dialog("1\n", menu_delete_filters).output, ">URL-Filter gelöscht.\n"));

    EXPECT_NE(capture_stdout(show_status).find("Payload/Pfad: (\"/b\" OR \"/c\")\n"),
              std::string::npos);
    run_dialog("1\n", menu_delete_filters);
    run_dialog("1\n", menu_delete_filters);
    EXPECT_EQ(filters.mode, FILTER_MODE_OR) << "deleting every filter keeps the mode";
    EXPECT_NE(capture_stdout(show_status).find("\n  Aktive Filter:\n    -> keine Filter gesetzt\n"),
              std::string::npos);
}

TEST_F(filter_dialogs, deletion_without_filters_asks_nothing) {
    // With no input at all, a question would have set input_ended.
    dialog_result result = run_dialog("", menu_delete_filters);

    EXPECT_FALSE(result.input_ended);
    EXPECT_EQ(result.output, "Keine Filter gesetzt zum Löschen.\n");
}

TEST_F(filter_dialogs, mode_dialog) {
    struct row {
        const char* why;
        int32_t mode_before;
        const char* answer;
        std::string tail;
        int32_t mode_after;
    };
    // 0 and 5 are the numbers just outside the valid choices 1 to 4 and bring an error line, while
    // a word brings none. In these cases the mode stays as it was.
    const row rows[] = {
        {"1 sets AND", FILTER_MODE_OR, "1\n", ">Filter-Modus auf AND gesetzt.\n", FILTER_MODE_AND},
        {"2 sets OR", FILTER_MODE_AND, "2\n", ">Filter-Modus auf OR gesetzt.\n", FILTER_MODE_OR},
        {"the mode already set is confirmed all the same", FILTER_MODE_AND, "1\n",
         ">Filter-Modus auf AND gesetzt.\n", FILTER_MODE_AND},
        {"0 is out of range", FILTER_MODE_OR, "0\n", "Ungültige Auswahl!\n", FILTER_MODE_OR},
        {"4 sets KATEGORIE", FILTER_MODE_OR, "4\n", ">Filter-Modus auf KATEGORIE gesetzt.\n",
         FILTER_MODE_CATEGORY},
        {"KATEGORIE is named as the mode before", FILTER_MODE_CATEGORY, "1\n",
         ">Filter-Modus auf AND gesetzt.\n", FILTER_MODE_AND},
        {"5 is out of range", FILTER_MODE_AND, "5\n", "Ungültige Auswahl!\n", FILTER_MODE_AND},
        {"a word is passed over in silence", FILTER_MODE_OR, "OR\n", "", FILTER_MODE_OR},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        // Sets the starting mode for the row, so nothing left by the previous row matters.
        set_filter_mode(r.mode_before);
        dialog_result result = run_dialog(r.answer, menu_filter_mode);
        std::string head = std::string("FILTER-MODUS\nAktueller Modus: ") +
                           mode_word(r.mode_before) + "\n" + MODE_HEAD_REST;
        // The dialog asks once, even after a wrong choice; a second question would have met the
        // end of the input.
        EXPECT_FALSE(result.input_ended);
        EXPECT_EQ(result.output, head + r.tail);
        EXPECT_EQ(filters.mode, r.mode_after);
    }
}

TEST_F(filter_dialogs, mode_dialog_offers_the_documentation) {
    set_filter_mode(FILTER_MODE_OR);

    std::string output = run_dialog("3\n", menu_filter_mode).output;

    std::string head = "FILTER-MODUS\nAktueller Modus: OR\n" + MODE_HEAD_REST;
    // Searching backwards from position 0 tests whether the output starts with the head. The test
    // has to stop on failure, because substr throws when the output is shorter than the head.
    ASSERT_EQ(output.rfind(head, 0), 0u) << output;
    std::string documentation = output.substr(head.size());
    // Ties choice 3 to print_filter_examples. The checks after it look at the text itself, which
    // this comparison alone would not pin down.
    EXPECT_EQ(documentation, capture_stdout(print_filter_examples));
    EXPECT_EQ(documentation.rfind("\nFILTER-DOKUMENTATION\n\nEXKLUSIONS-FILTER", 0), 0u);
    EXPECT_TRUE(ends_with(documentation,
                          "  Status=429 OR Status=503 OR Status=500\n"
                          "  > Alle Überlastungs- und Fehler-Codes\n"));
    EXPECT_NE(documentation.find("\nOR-Modus:  !('uptime') AND ('bot' OR 'crawl')\n\n"),
              std::string::npos);
    EXPECT_EQ(count_occurrences(documentation, "\n"), 26 + 7 + 2) << "26 lines, 9 empty ones";
    // Reading the documentation is not a choice of mode, so OR must still be set.
    EXPECT_EQ(filters.mode, FILTER_MODE_OR);
}

TEST_F(filter_dialogs, reset_returns_to_an_empty_set_in_and_mode) {
    struct row {
        const char* why;
        void (*setup)();
    };
    // Nothing is cleared between the rows, since emptying the set is the job of the dialog under
    // test. The time filter built from zeros still counts as a filter and has to go as well.
    const row rows[] = {
        {"nothing set", [] {}},
        {"filters in OR mode",
         [] {
             add_status(404, 1);
             add_url("/a", 0);
             add_time({}, {}, 0);
             set_filter_mode(FILTER_MODE_OR);
         }},
        {"KATEGORIE mode",
         [] {
             add_status(404, 0);
             set_filter_mode(FILTER_MODE_CATEGORY);
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        r.setup();
        // No input is needed, because the reset asks for no confirmation; its whole output is the
        // one line below.
        dialog_result result = run_dialog("", menu_reset_filters);
        EXPECT_EQ(result.output, ">Alle Filter zurückgesetzt.\n");
        EXPECT_EQ(total_filter_count(), 0);
        EXPECT_EQ(filters.mode, FILTER_MODE_AND);
    }
}
