#include "reports/entry_table.h"

#include <cstdio>

#include "filter/filter_eval.h"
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

}  // namespace

void print_table_head(std::FILE* out) {
    std::fprintf(out, "%s\n%s\n%s\n", MSG_HEADING, MSG_COLUMNS, MSG_RULE);
}

void print_table_row(std::FILE* out, const log_entry& entry) {
    const log_time& t = entry.time;
    std::fprintf(out, ROW_FORMAT, entry.ip_address, entry.method, entry.url_path, entry.status_code,
                 entry.bytes_sent, entry.user_agent, t.day, t.month, t.year, t.hour, t.minute,
                 t.second);
}

void print_table_total(std::FILE* out, int32_t rows) {
    std::fprintf(out, MSG_TOTAL, rows);
    if (rows == 0) std::fprintf(out, "%s\n", MSG_NONE_FOUND);
}

void show_filtered_entries(int32_t limit) {
    print_table_head(stdout);
    int32_t end = examined_count(limit);
    int32_t rows = 0;
    for (int32_t i = 0; i < end; ++i) {
        if (passes_filter(i) != 1) continue;
        print_table_row(stdout, all_entries[i]);
        ++rows;
    }
    print_table_total(stdout, rows);
}
