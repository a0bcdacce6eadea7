#include "reports/entry_table.h"

#include <cstdio>

#include "filter/passing_entries.h"
#include "ingest/log_store.h"

namespace {

constexpr char MSG_HEADING[] = "\nLOGDATEN:";
constexpr char MSG_COLUMNS[] =
    "IP-Adresse       | Methode | URL                    | Status | Bytes | "
    "User Agent                          | Zeit";
constexpr char MSG_RULE[] =
    "-----------------|---------|------------------------|--------|-------|"
    "--------------------------------------|------------------";
constexpr char ROW_FORMAT[] =
    "%-16s | %-7s | %-22s | %-6d | %-5d | %-36s | %02d.%02d.%d %02d:%02d:%02d\n";
constexpr char MSG_TOTAL[] = "\nInsgesamt %d Einträge gefunden.\n";
constexpr char MSG_NONE_FOUND[] = "Keine Einträge gefunden, die dem Filter entsprechen.";

// The number of records the walk examines: all of them for limit 0, else
// no more than the limit and the store allow.
int32_t examined_count(int32_t limit) {
    if (limit > 0 && limit < total_entries) return limit;
    return total_entries;
}

void print_row(const log_entry& entry) {
    const log_time& t = entry.time;
    std::printf(ROW_FORMAT, entry.ip_address, entry.method, entry.url_path, entry.status_code,
                entry.bytes_sent, entry.user_agent, t.day, t.month, t.year, t.hour, t.minute,
                t.second);
}

}  // namespace

void show_filtered_entries(int32_t limit) {
    std::puts(MSG_HEADING);
    std::puts(MSG_COLUMNS);
    std::puts(MSG_RULE);

    int32_t rows = 0;
    // A row takes far longer to write than its record to fetch.
    for_each_passing_entry_below(
        examined_count(limit), 0, [](const log_entry&) {},
        [&rows](const log_entry& entry) {
            print_row(entry);
            ++rows;
            return true;
        });

    std::printf(MSG_TOTAL, rows);
    if (rows == 0) std::puts(MSG_NONE_FOUND);
}
