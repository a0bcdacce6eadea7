/*
 * Runs the menus for managing filters, setting filters and showing entries on scripted input and
 * checks what they write. A menu prints the status panel and its items, reads a choice, acts on it
 * and starts over until its way back is chosen or the input ends. The scripts therefore either
 * finish with the number that leaves the menu, or stop early on purpose so that input_ended shows
 * where the reading broke off. Records and filters are global, so the tests set them up before the
 * menu runs.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "filter/filter_set.h"
#include "menu_test_support.h"
#include "menus/display_menu.h"
#include "menus/filter_dialogs.h"
#include "menus/filter_menu.h"
#include "menus/filter_prompts.h"
#include "test_support.h"

namespace {

// A marker that a single record carries, so finding it in the output tells the full table from the
// preview.
const char DEEP_URL[] = "/only-in-the-full-table";

// `count` records; record 500, beyond the preview, carries DEEP_URL, and
// record 0 has status 404.
void install_records(int count) {
    // `count` must be at least 501, because element 500 is written below without a check; the
    // tests use 1000 and 1001.
    std::vector<log_entry> entries(static_cast<std::size_t>(count), blank_entry());
    for (log_entry& entry : entries) entry.status_code = 200;
    // The one 404 lets a single exclusion filter bring 1001 records down to 1000 that pass.
    entries[0].status_code = 404;
    std::snprintf(entries[500].url_path, sizeof entries[500].url_path, "%s", DEEP_URL);
    install_entries(entries);
}

}  // namespace

class menu_loops : public veldrask_test {};

TEST_F(menu_loops, wrong_choices_show_the_menu_again) {
    struct row {
        const char* why;
        void (*menu)();
        // The choice that leaves the menu. For the display menu it is 5, although its items go on
        // to 8.
        const char* back;
        const char* choice;
        std::string message;
    };
    // Numbers outside the range bring a message and words bring none. A typed -1 in the management
    // menu is passed over like a word, whereas -5 in the display menu gets the range message.
    const row rows[] = {
        {"management 0", menu_filter_management, "6\n", "0\n",
         "Ungültige Auswahl! Bitte wählen Sie 1-6.\n"},
        {"management 7", menu_filter_management, "6\n", "7\n",
         "Ungültige Auswahl! Bitte wählen Sie 1-6.\n"},
        {"management word", menu_filter_management, "6\n", "drei\n", ""},
        {"management typed -1", menu_filter_management, "6\n", "-1\n", ""},
        {"setting 0", menu_set_filters, "7\n", "0\n", "Ungültige Auswahl! Bitte wählen Sie 1-7.\n"},
        {"setting 8", menu_set_filters, "7\n", "8\n", "Ungültige Auswahl! Bitte wählen Sie 1-7.\n"},
        {"setting 99", menu_set_filters, "7\n", "99\n",
         "Ungültige Auswahl! Bitte wählen Sie 1-7.\n"},
        {"setting word", menu_set_filters, "7\n", "x3\n", ""},
        {"display 0", menu_show_entries, "5\n", "0\n",
         "Ungültige Auswahl! Bitte wählen Sie 1-8.\n"},
        {"display 9", menu_show_entries, "5\n", "9\n",
         "Ungültige Auswahl! Bitte wählen Sie 1-8.\n"},
        {"display -5", menu_show_entries, "5\n", "-5\n",
         "Ungültige Auswahl! Bitte wählen Sie 1-8.\n"},
        {"display word", menu_show_entries, "5\n", "abc\n", ""},
    };
    install_entries({blank_entry()});
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        // One visit that leaves at once records what a single showing of the menu prints, so the
        // panel's text need not be spelled out here.
        dialog_result once = run_dialog(r.back, r.menu);
        dialog_result result = run_dialog(std::string(r.choice) + r.back, r.menu);
        EXPECT_FALSE(once.input_ended);
        EXPECT_FALSE(result.input_ended);
        // The exact sum shows that the menu is printed again in full after a wrong choice, with
        // nothing but the message in between.
        EXPECT_EQ(result.output, once.output + r.message + once.output);
    }
}

TEST_F(menu_loops, menus_write_their_items) {
    // One record makes the display menu report "Aktuell 1 gefilterte Einträge".
    install_entries({blank_entry()});
    struct row {
        const char* why;
        void (*menu)();
        const char* input;
        std::string items;
    };
    const row rows[] = {
        {"management", menu_filter_management, "6\n",
         "\nFILTER VERWALTEN\n1. Filter setzen\n2. Filter löschen\n3. Filter-Modus (AND/OR)\n"
         "4. Filter zurücksetzen\n5. Zeige Filter-Dokumentation\n6. Zurück zum Hauptmenü\n"
         "Auswahl: "},
        {"setting", menu_set_filters, "7\n",
         "\nFILTER SETZEN\n1. Status-Code (exakte Suche)\n2. IP-Adresse (exakte Suche)\n"
         "3. Zeitraum (interaktiv)\n4. User-Agent (Freitext)\n5. HTTP-Methode (Freitext)\n"
         "6. URL-Pfad (Freitext)\n7. Zurück\nAuswahl: "},
        {"display", menu_show_entries, "5\n",
         "\nANZEIGEN UND EXPORTIEREN\nAktuell 1 gefilterte Einträge verfügbar.\n"
         "1. Vollständig anzeigen\n2. Zu .csv exportieren (Timesketch-kompatibel)\n"
         "3. Top 20 IP-Adressen\n4. Top 20 User-Agents\n5. Zurück zum Hauptmenü\n"
         "6. Top 20 URL-Pfade\n7. Zeitverlauf (Anfragen pro Stunde)\n"
         "8. Zu .jsonl exportieren (alle Felder)\nAuswahl: "},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        dialog_result result = run_dialog(r.input, r.menu);
        // The sentence in front is the end of the status panel, so the check covers the items and
        // the fact that they follow the panel directly.
        EXPECT_TRUE(ends_with(result.output, "Einträgen entsprechen den Filtern\n" + r.items))
            << result.output;
    }
}

TEST_F(menu_loops, items_lead_to_their_dialogs) {
    struct row {
        const char* why;
        void (*menu)();
        const char* input;  // ends inside the dialog
        std::string tail;
    };
    // The rows share one filter set, and none of them stores a filter, which is why "management 2"
    // can expect that there is nothing to delete.
    const row rows[] = {
        {"management 1", menu_filter_management, "1\n", "\nFILTER SETZEN\n"},
        {"management 2", menu_filter_management, "2\n", "Keine Filter gesetzt zum Löschen.\n"},
        {"management 3", menu_filter_management, "3\n", "3. Detaillierte Beispiele\n"},
        {"management 4", menu_filter_management, "4\n", ">Alle Filter zurückgesetzt.\n"},
        {"management 5", menu_filter_management, "5\n",
         "  > Alle Überlastungs- und Fehler-Codes\n"},
        {"setting 1", menu_set_filters, "1\n", "Status Code eingeben (z.B. 200, 404, 500): "},
        {"setting 2", menu_set_filters, "2\n", "IP-Adresse eingeben: "},
        {"setting 3", menu_set_filters, "3\n", "Startzeit eingeben:\nJahr (z.B. 2023): "},
        {"setting 4", menu_set_filters, "4\n",
         "User-Agent Suchtext eingeben (z.B. 'chrome', 'bot', 'upti'): "},
        {"setting 5", menu_set_filters, "5\n",
         "HTTP-Methode eingeben (z.B. 'GET', 'POST', 'PUT', ... Sonderwert 'ATYPICAL'): "},
        {"setting 6", menu_set_filters, "6\n",
         "URL-Pfad Suchtext eingeben (z.B. '.git', '.php', '/admin'): "},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        dialog_result result = run_dialog(r.input, r.menu);
        // The script holds the choice and nothing more. The input thus runs out either in the
        // dialog's own question or, for items that ask nothing such as "management 5", when the
        // menu asks again.
        EXPECT_TRUE(result.input_ended);
        // Skips the first menu up to and including its prompt, which is 9 characters long, so that
        // its item texts cannot satisfy the search.
        std::string after_choice = result.output.substr(result.output.find("Auswahl: ") + 9);
        EXPECT_NE(after_choice.find(r.tail), std::string::npos) << after_choice;
    }
}

TEST_F(menu_loops, a_stored_filter_shows_in_the_next_panel) {
    // One line can answer two questions: the address is read first, then 2 as the type, which
    // makes the filter an exclusion. The 7 leaves the menu.
    dialog_result result = run_dialog("2\n10.0.0.1 2\n7\n", menu_set_filters);

    EXPECT_FALSE(result.input_ended);
    // The search starts at the confirmation because the menu has already printed a panel before
    // the filter existed.
    std::string after_store = result.output.substr(result.output.find(">IP-Filter hinzugefügt."));
    EXPECT_NE(after_store.find("\n  Gesetzt:\nIP-Adresse: !(10.0.0.1)\n"), std::string::npos)
        << after_store;
}

TEST_F(menu_loops, large_display_check) {
    struct row {
        const char* why;
        int records;
        bool exclude_404;
        const char* input;
        bool warned;
        bool table_written;
    };
    // The limit applies to the records that pass the filters: 1001 records with the one 404
    // excluded leave 1000, so no question comes. Where it does come, it takes the second line of
    // the input, and anything but 1 counts as a no, the word included. The final 5 then leaves the
    // menu.
    const row rows[] = {
        {"1000 records: no question", 1000, false, "1\n5\n", false, true},
        {"1001 passing records but one excluded: 1000, no question", 1001, true, "1\n5\n", false,
         true},
        {"1001, answer 1", 1001, false, "1\n1\n5\n", true, true},
        {"1001, answer 0", 1001, false, "1\n0\n5\n", true, false},
        {"1001, answer 2", 1001, false, "1\n2\n5\n", true, false},
        {"1001, answer a word", 1001, false, "1\nja\n5\n", true, false},
    };
    const std::string question =
        "WARNUNG: Die Anzeige von 1001 Einträgen ist in der Kommandozeile nur schlecht "
        "darstellbar.\nMöchten Sie trotzdem fortfahren? (1=Ja, 0=Nein): ";
    const std::string cancelled =
        "Anzeige abgebrochen. Tipp: Verwenden Sie den Export für große Datenmengen.\n";
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        // Clears the 404 exclusion of an earlier row, which would keep the next 1001 records below
        // the limit.
        reset_filters();
        install_records(r.records);
        if (r.exclude_404) add_status(404, 1);
        dialog_result result = run_dialog(r.input, menu_show_entries);
        EXPECT_FALSE(result.input_ended);
        EXPECT_EQ(count_occurrences(result.output, "WARNUNG:"), r.warned ? 1 : 0);
        EXPECT_EQ(count_occurrences(result.output, "Auswahl: " + question), r.warned ? 1 : 0);
        // After a refusal the menu starts over with its panel, so "PREVIEW:" has to follow the
        // hint directly.
        EXPECT_EQ(count_occurrences(result.output, question + cancelled + "PREVIEW:\n"),
                  r.warned && !r.table_written ? 1 : 0);
        // The marker lies beyond the preview, so the panels printed around the table do not add to
        // this count.
        EXPECT_EQ(count_occurrences(result.output, DEEP_URL), r.table_written ? 1 : 0);
        // Once before the choice and once after it, whether the table was shown, refused or never
        // questioned.
        EXPECT_EQ(count_occurrences(result.output, "\nANZEIGEN UND EXPORTIEREN\n"), 2);
    }
}

TEST_F(menu_loops, rankings_lead_back_to_the_display_menu) {
    install_entries({blank_entry()});
    // The 5 has to reach the menu, so this also shows that a ranking reads no input of its own.
    for (const char* input : {"3\n5\n", "4\n5\n"}) {
        SCOPED_TRACE(input);
        dialog_result result = run_dialog(input, menu_show_entries);
        EXPECT_FALSE(result.input_ended);
        EXPECT_EQ(count_occurrences(result.output, "\nANZEIGEN UND EXPORTIEREN\n"), 2);
    }
}

TEST_F(menu_loops, end_of_input_leaves_every_dialog_at_once) {
    struct row {
        const char* why;
        void (*setup)();
        void (*dialog)();
        const char* input;
        std::string tail;  // the last thing written
        // Just the deletion row keeps a filter, the one its setup added. The others show that a
        // dialog broken off halfway stores nothing.
        int32_t filters_after;
    };
    // Several scripts stop in the middle of an entry: "/x" gives a URL but no type, and "2024" and
    // "3" give a year and a month but no day. Blank lines do not count as a status value.
    const row rows[] = {
        {"management menu", [] {}, menu_filter_management, "",
         "6. Zurück zum Hauptmenü\nAuswahl: ", 0},
        {"management menu after a word", [] {}, menu_filter_management, "abc\n",
         "6. Zurück zum Hauptmenü\nAuswahl: ", 0},
        {"token prompt", [] {}, menu_set_filters, "2\n", "IP-Adresse eingeben: ", 0},
        {"type question after a token", [] {}, add_url_filter, "/x", "Auswahl: ", 0},
        {"status value", [] {}, add_status_filter, "\n\n",
         "Status Code eingeben (z.B. 200, 404, 500): ", 0},
        {"time part", [] {}, add_time_filter, "2024\n3\n", "Tag (1-31): ", 0},
        {"deletion prompt", [] { add_status(404, 0); }, menu_delete_filters, "",
         "Auswahl: (1-1) oder 0 für Abbrechen: ", 1},
        {"mode choice", [] {}, menu_filter_mode, "",
         "4. KATEGORIE-Modus (ODER innerhalb, UND zwischen Kategorien)\n", 0},
        {"display menu", [] { install_entries({blank_entry()}); }, menu_show_entries, "",
         "8. Zu .jsonl exportieren (alle Felder)\nAuswahl: ", 0},
        {"large-display question", [] { install_records(1001); }, menu_show_entries, "1\n",
         "Möchten Sie trotzdem fortfahren? (1=Ja, 0=Nein): ", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        // Has to come before the setup, or it would remove the filter that the deletion row needs
        // to get a prompt at all.
        reset_filters();
        r.setup();
        dialog_result result = run_dialog(r.input, r.dialog);
        EXPECT_TRUE(result.input_ended);
        // The last thing written is the open question itself, so no error message and no further
        // menu follows the end of the input.
        EXPECT_TRUE(ends_with(result.output, r.tail)) << result.output;
        EXPECT_EQ(total_filter_count(), r.filters_after);
    }
}
