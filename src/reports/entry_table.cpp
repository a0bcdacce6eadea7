// The table of the passing records, also the preview of the status panel.
#include "reports/entry_table.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/terminal_text.h"
#include "filter/passing_entries.h"
#include "ingest/log_store.h"
#include "ingest/long_texts.h"
#include "ingest/record_texts.h"
#include "ingest/text_field.h"

namespace {

constexpr char MSG_HEADING[] = "\nLOGDATEN:";
constexpr char MSG_COLUMNS[] =
    "IP-Adresse       | Methode | URL                    | Status | Bytes | "
    "User Agent                          | Zeit";
constexpr char MSG_RULE[] =
    "-----------------|---------|------------------------|--------|-------|"
    "--------------------------------------|------------------";
constexpr char ROW_FORMAT[] =
    "%-16.*s | %-7s | %-22.*s | %-6d | %-5" PRId64 " | %-36.*s | %02d.%02d.%d %02d:%02d:%02d\n";
constexpr char MSG_TOTAL[] = "\nInsgesamt %" PRId64 " Einträge gefunden.\n";
constexpr char MSG_NONE_FOUND[] = "Keine Einträge gefunden, die dem Filter entsprechen.";

// The number of records the walk examines: all of them for limit 0, else
// no more than the limit and the store allow.
int32_t examined_count(int32_t limit) {
    if (limit > 0 && limit < total_entries) return limit;
    return total_entries;
}

// Room for the texts of a row made safe for the terminal, kept from row to
// row.
struct row_scratch {
    std::string ip_address;
    std::string url_path;
    std::string user_agent;
};

}  // namespace

void print_table_head(std::FILE* out) {
    std::fprintf(out, "%s\n%s\n%s\n", MSG_HEADING, MSG_COLUMNS, MSG_RULE);
}

// The texts from the log whole, as terminal_safe writes them, the method
// (letters only) as it is.
void print_table_row(std::FILE* out, const log_entry& entry) {
    static row_scratch scratch;
    const std::string_view ip = terminal_safe(field_view(entry.ip_address), scratch.ip_address);
    const std::string_view url = terminal_safe(full_url_path(entry), scratch.url_path);
    const std::string_view agent = terminal_safe(full_user_agent(entry), scratch.user_agent);
    const log_time& t = entry.time;
    std::fprintf(out, ROW_FORMAT, printf_length(ip), ip.data(), entry.method, printf_length(url),
                 url.data(), entry.status_code, body_bytes_of(entry), printf_length(agent),
                 agent.data(), t.day, t.month, t.year, t.hour, t.minute, t.second);
}

void print_table_total(std::FILE* out, int64_t rows) {
    std::fprintf(out, MSG_TOTAL, rows);
    if (rows == 0) std::fprintf(out, "%s\n", MSG_NONE_FOUND);
}

void show_filtered_entries(int32_t limit) {
    print_table_head(stdout);
    int32_t rows = 0;
    // A row takes far longer to write than its record to fetch.
    for_each_passing_entry_below(
        examined_count(limit), 0, [](const log_entry&) {},
        [&rows](const log_entry& entry) {
            print_table_row(stdout, entry);
            ++rows;
            return true;
        });
    print_table_total(stdout, rows);
}
