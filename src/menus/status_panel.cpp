// The status panel: preview, store status, active filters as expressions,
// the number of passing records.
#include "menus/status_panel.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/terminal_text.h"
#include "filter/filter_set.h"
#include "filter/passing_set.h"
#include "ingest/log_store.h"
#include "ingest/text_field.h"
#include "menus/mode_name.h"
#include "reports/entry_table.h"
#include "reports/result_count.h"

// Everything here only reads the filter set and the record store and prints in a fixed order: a
// short preview table, the store figures, the filters, and the number of passing records. Filters
// of a category are turned into one logical expression by a table of rows, each holding the
// functions that read that category's flags and values. Time filters have no row and appear as a
// count, yet still take part in deciding whether the line on combining categories is shown.
static constexpr char MSG_PREVIEW[] = "PREVIEW:";
static constexpr char MSG_STATUS_HEADING[] = "\nSTATUS";
static constexpr char MSG_STORE_EMPTY[] = "    ERROR: Keine Einträge in Datenstruktur!";
static constexpr char MSG_STORE_LINES[] = "    %d Logzeilen in Datenstruktur\n";
static constexpr char MSG_STORE_BYTES[] = "    Speicherbelegung: %lu Bytes\n";
static constexpr char MSG_FILTERS_HEADING[] = "\n  Aktive Filter:";
static constexpr char MSG_NO_FILTERS[] = "    -> keine Filter gesetzt";
static constexpr char MSG_MODE[] = "    Modus: %s\n";
static constexpr char MSG_PRECEDENCE[] =
    "    Ausschlussfilter (!) haben Vorrang, dann Einschlussfilter";
static constexpr char MSG_SET_HEADING[] = "\n  Gesetzt:";
static constexpr char MSG_TIME_COUNT[] = "Zeitraum: %d Filter gesetzt\n";
static constexpr char MSG_COMBINATION[] = "\n%s-Verknüpfung (nur Einschlussfilter)\n";

namespace {

// Must stay above 0: the display menu passes 0 to the same table function to get the full table.
constexpr int32_t PREVIEW_LIMIT = 10;

// The list is a template argument, so one body serves lists of different filter types, and each
// instance is still a plain function that fits expression_row::is_exclude.
template <auto List>
int32_t is_exclude_at(int32_t position) {
    return (filters.*List)[position].is_exclude;
}

void write_status_value(int32_t position) {
    std::printf("%d", filters.status_filters[position].code);
}

// A pattern as the terminal is given it, bare or between double quotes.
void write_pattern(std::string_view pattern, bool quoted) {
    // Declared beside `text` so that a view into it stays valid until the printf below is done.
    std::string scratch;
    const std::string_view text = terminal_safe(pattern, scratch);
    // A string_view need not end in a null byte, so the length is passed along with the pointer.
    std::printf(quoted ? "\"%.*s\"" : "%.*s", printf_length(text), text.data());
}
void write_method_value(int32_t position) {
    write_pattern(field_view(filters.method_filters[position].pattern), false);
}
void write_ip_value(int32_t position) {
    write_pattern(field_view(filters.ip_filters[position].ip_address), false);
}
void write_user_agent_value(int32_t position) {
    write_pattern(field_view(filters.user_agent_filters[position].pattern), true);
}
void write_url_value(int32_t position) {
    write_pattern(field_view(filters.url_filters[position].pattern), true);
}

// One category written as an expression: its label and how to read one of
// its filters.
struct expression_row {
    // Printed as it stands, including the arrow and indentation that only the status label
    // carries.
    const char* label;
    filter_category category;
    // This and write_value must read the list that `category` names, because the positions passed
    // to them are bounded by that category's count.
    int32_t (*is_exclude)(int32_t position);
    void (*write_value)(int32_t position);
};

// The panel's order of the expression lines; time is only counted.
constexpr expression_row EXPRESSION_ROWS[] = {
    {"    -> Status: ", filter_category::status, is_exclude_at<&filter_set::status_filters>,
     write_status_value},
    {"Request-Method: ", filter_category::method, is_exclude_at<&filter_set::method_filters>,
     write_method_value},
    {"IP-Adresse: ", filter_category::ip, is_exclude_at<&filter_set::ip_filters>, write_ip_value},
    {"UserAgent: ", filter_category::user_agent, is_exclude_at<&filter_set::user_agent_filters>,
     write_user_agent_value},
    {"Payload/Pfad: ", filter_category::url, is_exclude_at<&filter_set::url_filters>,
     write_url_value},
};

// Includes time, unlike the expression rows, so one status filter and one time filter count as two
// categories in use.
constexpr filter_category ALL_CATEGORIES[] = {
    filter_category::status, filter_category::method,     filter_category::ip,
    filter_category::time,   filter_category::user_agent, filter_category::url,
};

void write_preview() {
    std::puts(MSG_PREVIEW);
    show_filtered_entries(PREVIEW_LIMIT);
}

void write_store_status() {
    std::puts(MSG_STATUS_HEADING);
    // An empty store has no figures to show.
    if (total_entries <= 0) {
        std::puts(MSG_STORE_EMPTY);
        return;
    }
    std::printf(MSG_STORE_LINES, total_entries);
    // The figure is computed from max_entries, not from the record count printed above it, so it
    // need not change when that count does. The cast matches the %lu in the text.
    std::printf(MSG_STORE_BYTES, static_cast<unsigned long>(store_bytes(max_entries)));
}

// Writes the values of one group (exclusions or inclusions) in list order.
void write_group(const expression_row& row, int32_t count, int32_t want_exclude,
                 const char* joint) {
    // The joint goes before every value except the first one written. Testing for position 0
    // instead would not do, since that filter may belong to the other group and be skipped.
    bool first = true;
    for (int32_t position = 0; position < count; ++position) {
        // Both flags are reduced to true or false before comparing, so any nonzero flag counts as
        // an exclusion.
        if ((row.is_exclude(position) != 0) != (want_exclude != 0)) continue;
        if (!first) std::printf(" %s ", joint);
        row.write_value(position);
        first = false;
    }
}

// Exclusions come first and are always bracketed; inclusions get brackets only when there are
// several. Excluding 404 and 500 while including 200 gives "!(404 OR 500) AND 200"; including just
// 200 and 301 in OR mode gives "(200 OR 301)". The caller passes a count above 0, otherwise a bare
// label would be written.
void write_expression(const expression_row& row, int32_t count) {
    int32_t excluded = 0;
    for (int32_t position = 0; position < count; ++position) {
        if (row.is_exclude(position) != 0) ++excluded;
    }
    int32_t included = count - excluded;

    std::fputs(row.label, stdout);
    if (excluded > 0) {
        std::fputs("!(", stdout);
        // The joint is fixed to OR because one matching exclusion is enough to drop a record,
        // whatever the mode.
        write_group(row, count, 1, "OR");
        std::fputs(")", stdout);
        // Written only if inclusions follow, so that the expression does not end in a dangling
        // AND.
        if (included > 0) std::fputs(" AND ", stdout);
    }
    if (included > 0) {
        if (included > 1) std::fputs("(", stdout);
        write_group(row, count, 0, inclusion_joint(filters.mode));
        if (included > 1) std::fputs(")", stdout);
    }
    std::fputs("\n", stdout);
}

// Counts categories, not filters: three IP filters alone give 1, and then no combination line is
// written.
int32_t used_category_count() {
    int32_t used = 0;
    for (filter_category category : ALL_CATEGORIES) {
        if (filter_count(category) > 0) ++used;
    }
    return used;
}

void write_active_filters() {
    std::puts(MSG_FILTERS_HEADING);
    // Without filters the block is the heading and one line.
    if (total_filter_count() == 0) {
        std::puts(MSG_NO_FILTERS);
        return;
    }
    std::printf(MSG_MODE, mode_name(filters.mode));
    std::puts(MSG_PRECEDENCE);
    std::puts(MSG_SET_HEADING);
    for (const expression_row& row : EXPRESSION_ROWS) {
        int32_t count = filter_count(row.category);
        if (count > 0) write_expression(row, count);
    }
    if (filters.time_count > 0) std::printf(MSG_TIME_COUNT, filters.time_count);
    if (used_category_count() >= 2) {
        // Categories are ANDed in KATEGORIE mode as in AND mode.
        std::printf(MSG_COMBINATION, filters.mode == FILTER_MODE_OR ? "ODER" : "UND");
    }
}

void write_result() {
    // With no records there is no result to report.
    if (total_entries <= 0) return;
    // Reached even when no record passes, so a result of 0 is still reported as long as the store
    // holds records.
    print_result_count(count_filtered_entries(), total_entries);
}

}  // namespace

// The menu loop calls this before every display of a menu. If memory runs out in one of the parts,
// the exception skips the remaining ones, and the loop reports it and carries on with the menu.
void show_status() {
    write_preview();
    write_store_status();
    write_active_filters();
    write_result();
}
