/*
 * Checks the text the status panel prints by comparing it with literal German output. Each test
 * sets up the global record store and filter set, then calls panel(), which returns what
 * show_status writes to stdout. The output has a fixed order: the preview, the STATUS block, the
 * active filters and, when the store holds records, the result line. Several checks therefore look
 * at the tail of the output, and one cuts the preview off at the STATUS heading.
 */
#include "menus/status_panel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "filter/filter_set.h"
#include "ingest/log_store.h"
#include "menu_test_support.h"
#include "test_support.h"

namespace {

// Everything the panel writes after its preview when the store is empty.
const std::string EMPTY_STORE_STATUS = "\nSTATUS\n    ERROR: Keine Einträge in Datenstruktur!\n";
const std::string FILTERS_HEADING = "\n  Aktive Filter:\n";
// The three heads differ in the mode word alone; the line that gives exclusions precedence is the
// same in AND, OR and KATEGORIE.
const std::string SET_HEAD_AND =
    "    Modus: AND\n"
    "    Ausschlussfilter (!) haben Vorrang, dann Einschlussfilter\n"
    "\n  Gesetzt:\n";
const std::string SET_HEAD_OR =
    "    Modus: OR\n"
    "    Ausschlussfilter (!) haben Vorrang, dann Einschlussfilter\n"
    "\n  Gesetzt:\n";
const std::string SET_HEAD_CATEGORY =
    "    Modus: KATEGORIE\n"
    "    Ausschlussfilter (!) haben Vorrang, dann Einschlussfilter\n"
    "\n  Gesetzt:\n";
const log_time MARCH_1 = {1, 3, 2024, 0, 0, 0};
const log_time MARCH_31 = {31, 3, 2024, 23, 59, 59};

// Interleaved inclusions and exclusions in every category, two time filters.
void add_worked_example() {
    // Exclusions and inclusions alternate here, so the panel has to sort 404, 200, 500, 301 into
    // !(404 OR 500) followed by 200 and 301, keeping the order of adding within each group.
    add_status(404, 1);
    add_status(200, 0);
    add_status(500, 1);
    add_status(301, 0);
    add_method("GET", 0);
    add_ip("192.0.2.7", 1);
    add_user_agent("bot", 1);
    add_user_agent("mobile", 0);
    add_url("/login", 0);
    add_url("/admin", 0);
    // The panel prints a count for time filters, not their bounds, and counts inclusions and
    // exclusions together, so these two show as "2 Filter gesetzt".
    add_time(MARCH_1, MARCH_31, 0);
    add_time(MARCH_1, MARCH_31, 1);
}

std::string panel() {
    return capture_stdout(show_status);
}

}  // namespace

// Adds no set-up of its own; it gives the tests below their group name.
class status_panel : public veldrask_test {};

TEST_F(status_panel, filter_block_expressions) {
    struct row {
        const char* why;
        void (*setup)();
        std::string block;  // after the "Aktive Filter" heading
    };
    // The rows pin these rules: exclusions are joined by OR in every mode and keep their
    // parentheses even when single. Inclusions get parentheses from two upwards and are joined by
    // AND in AND mode, by OR in the other two. The arrow belongs to the Status line, so a set
    // without a status filter starts directly with its category name. The combination line appears
    // once two categories hold a filter.
    const row rows[] = {
        {"no filter: one line, no mode, no combination", [] {}, "    -> keine Filter gesetzt\n"},
        {"worked example in AND mode", add_worked_example,
         SET_HEAD_AND + "    -> Status: !(404 OR 500) AND (200 AND 301)\n"
                        "Request-Method: GET\n"
                        "IP-Adresse: !(192.0.2.7)\n"
                        "UserAgent: !(\"bot\") AND \"mobile\"\n"
                        "Payload/Pfad: (\"/login\" AND \"/admin\")\n"
                        "Zeitraum: 2 Filter gesetzt\n"
                        "\nUND-Verknüpfung (nur Einschlussfilter)\n"},
        {"worked example in OR mode: only inclusion joints and words change",
         [] {
             add_worked_example();
             set_filter_mode(FILTER_MODE_OR);
         },
         SET_HEAD_OR + "    -> Status: !(404 OR 500) AND (200 OR 301)\n"
                       "Request-Method: GET\n"
                       "IP-Adresse: !(192.0.2.7)\n"
                       "UserAgent: !(\"bot\") AND \"mobile\"\n"
                       "Payload/Pfad: (\"/login\" OR \"/admin\")\n"
                       "Zeitraum: 2 Filter gesetzt\n"
                       "\nODER-Verknüpfung (nur Einschlussfilter)\n"},
        {"worked example in KATEGORIE mode: inclusions joined by OR, categories by UND",
         [] {
             add_worked_example();
             set_filter_mode(FILTER_MODE_CATEGORY);
         },
         SET_HEAD_CATEGORY + "    -> Status: !(404 OR 500) AND (200 OR 301)\n"
                             "Request-Method: GET\n"
                             "IP-Adresse: !(192.0.2.7)\n"
                             "UserAgent: !(\"bot\") AND \"mobile\"\n"
                             "Payload/Pfad: (\"/login\" OR \"/admin\")\n"
                             "Zeitraum: 2 Filter gesetzt\n"
                             "\nUND-Verknüpfung (nur Einschlussfilter)\n"},
        {"KATEGORIE mode with one category: no combination line",
         [] {
             add_ip("10.0.0.1", 0);
             add_ip("10.0.0.2", 0);
             set_filter_mode(FILTER_MODE_CATEGORY);
         },
         SET_HEAD_CATEGORY + "IP-Adresse: (10.0.0.1 OR 10.0.0.2)\n"},
        {"a single exclusion keeps its parentheses", [] { add_status(404, 1); },
         SET_HEAD_AND + "    -> Status: !(404)\n"},
        {"a single inclusion is bare", [] { add_status(200, 0); },
         SET_HEAD_AND + "    -> Status: 200\n"},
        {"exclusions joined by OR, then one bare inclusion",
         [] {
             add_status(404, 1);
             add_status(500, 1);
             add_status(200, 0);
         },
         SET_HEAD_AND + "    -> Status: !(404 OR 500) AND 200\n"},
        {"a negative code keeps its sign", [] { add_status(-5, 0); },
         SET_HEAD_AND + "    -> Status: -5\n"},
        {"time only: the count, no combination line",
         [] {
             // Two equal filters are not merged: both count, yet they remain one category and so
             // get no combination line.
             add_time(MARCH_1, MARCH_31, 0);
             add_time(MARCH_1, MARCH_31, 0);
         },
         SET_HEAD_AND + "Zeitraum: 2 Filter gesetzt\n"},
        {"status and time are two categories",
         [] {
             add_status(404, 0);
             add_time(MARCH_1, MARCH_31, 0);
         },
         SET_HEAD_AND + "    -> Status: 404\n"
                        "Zeitraum: 1 Filter gesetzt\n"
                        "\nUND-Verknüpfung (nur Einschlussfilter)\n"},
        {"two categories of exclusions only still get the combination line",
         [] {
             // The combination line depends on the number of categories in use, so two exclusions
             // bring it up without any inclusion.
             add_ip("10.0.0.1", 1);
             add_url("/x", 1);
             set_filter_mode(FILTER_MODE_OR);
         },
         SET_HEAD_OR + "IP-Adresse: !(10.0.0.1)\n"
                       "Payload/Pfad: !(\"/x\")\n"
                       "\nODER-Verknüpfung (nur Einschlussfilter)\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        // Rows after an OR or KATEGORIE row expect AND again, so the reset has to restore the mode
        // as well as empty the set.
        reset_filters();
        r.setup();
        std::string output = panel();
        // Comparing the tail skips the preview and also proves that nothing, such as a result
        // line, follows the filter block when the store is empty.
        EXPECT_TRUE(ends_with(output, EMPTY_STORE_STATUS + FILTERS_HEADING + r.block)) << output;
    }
}

TEST_F(status_panel, store_lines_and_result) {
    log_entry found = blank_entry();
    found.status_code = 200;
    log_entry missing = blank_entry();
    missing.status_code = 404;
    install_entries({found, missing, found});
    add_status(404, 1);

    std::string output = panel();

    // The memory figure is 3 records of 1788 bytes, 3 * 1788 = 5364, so it changes whenever
    // log_entry changes size. The exclusion of 404 leaves 2 of the 3 records.
    EXPECT_TRUE(ends_with(output,
                          "\nSTATUS\n"
                          "    3 Logzeilen in Datenstruktur\n"
                          "    Speicherbelegung: 5364 Bytes\n" +
                              FILTERS_HEADING + SET_HEAD_AND +
                              "    -> Status: !(404)\n"
                              "\n  ERGEBNIS: \n"
                              "    2 von 3 Einträgen entsprechen den Filtern\n"))
        << output;
}

TEST_F(status_panel, memory_figure_is_capacity_beyond_32_bits) {
    install_entries({blank_entry()});
    // 2147483647 * 1788 = 3839700760836, a product that needs 64 bits. The line count stays at 1,
    // which shows that the memory figure follows the capacity and not the number of records.
    max_entries = 2147483647;  // only read by the panel

    std::string output = panel();

    EXPECT_NE(output.find("    1 Logzeilen in Datenstruktur\n"
                          "    Speicherbelegung: 3839700760836 Bytes\n"),
              std::string::npos)
        << output;
}

TEST_F(status_panel, preview_examines_the_first_ten_records) {
    std::vector<log_entry> entries;
    for (int i = 0; i < 12; ++i) {
        log_entry entry = blank_entry();
        // With two digits no path is part of another; a plain "/page-1" would also be found inside
        // "/page-10" and spoil the counts.
        std::snprintf(entry.url_path, sizeof entry.url_path, "/page-%02d", i);
        entries.push_back(entry);
    }
    install_entries(entries);

    std::string output = panel();

    // rfind with position 0 is a test for the prefix, so the preview must be the very first
    // output.
    ASSERT_EQ(output.rfind("PREVIEW:\n", 0), 0u) << output;
    std::string preview = output.substr(0, output.find("\nSTATUS\n"));
    for (int i = 0; i < 12; ++i) {
        char url[16];
        std::snprintf(url, sizeof url, "/page-%02d", i);
        SCOPED_TRACE(url);
        EXPECT_EQ(count_occurrences(preview, url), i < 10 ? 1 : 0);
    }
    // The limit of ten holds for the preview alone: the result line still counts the whole store.
    EXPECT_TRUE(ends_with(output, "    12 von 12 Einträgen entsprechen den Filtern\n"));
}
