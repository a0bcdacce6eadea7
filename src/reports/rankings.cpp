#include "reports/rankings.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <span>

#include "filter/passing_entries.h"
#include "reports/value_tally.h"

namespace {

// The texts of one ranking; its row format pads the value to its own width.
struct ip_texts {
    static constexpr char TITLE[] = "\n=== TOP %d IP-ADRESSEN ===\n";
    static constexpr char COLUMNS[] = "Rang | IP-Adresse       | Anzahl Anfragen";
    static constexpr char RULE[] = "-----|------------------|----------------";
    static constexpr char ROW[] = "%-4d | %-16s | %d\n";
    static constexpr char NONE_FOUND[] = "Keine IP-Adressen in den gefilterten Daten gefunden.";
    static constexpr char SUMMARY[] = "\nInsgesamt %d verschiedene IP-Adressen gefunden.\n";
};

struct user_agent_texts {
    static constexpr char TITLE[] = "\n=== TOP %d USER AGENTS ===\n";
    static constexpr char COLUMNS[] =
        "Rang | User Agent                          | Anzahl Anfragen";
    static constexpr char RULE[] = "-----|--------------------------------------|----------------";
    static constexpr char ROW[] = "%-4d | %-34s | %d\n";
    static constexpr char NONE_FOUND[] = "Keine User Agents in den gefilterten Daten gefunden.";
    static constexpr char SUMMARY[] = "\nInsgesamt %d verschiedene User Agents gefunden.\n";
};

// Passing records whose field is fetched ahead of the one being counted.
constexpr int32_t FETCH_DISTANCE = 16;

// Fetches the cache lines that hold a typical text of the field.
template <std::size_t N>
void prefetch_text(const char (&field)[N]) {
    constexpr std::size_t LINE = 64;
    constexpr std::size_t TYPICAL = N < 192 ? N : 192;
    for (std::size_t at = 0; at < TYPICAL; at += LINE) __builtin_prefetch(field + at);
    __builtin_prefetch(field + TYPICAL - 1);  // the field need not start a line
}

// Counts the text of one field over the passing records.
template <std::size_t N>
void tally_field(value_tally& tally, char (log_entry::*field)[N]) {
    for_each_passing_entry(
        FETCH_DISTANCE, [field](const log_entry& ahead) { prefetch_text(ahead.*field); },
        [&tally, field](const log_entry& entry) {
            tally.add(entry.*field, N);
            return true;
        });
}

// Highest count first; among equal counts the value met first.
bool ranks_before(const tally_value& a, const tally_value& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.first_seen < b.first_seen;
}

template <typename Texts>
void print_ranking(value_tally& tally) {
    std::span<tally_value> values = tally.values();
    std::printf(Texts::TITLE, TOP_COUNT);
    std::puts(Texts::COLUMNS);
    std::puts(Texts::RULE);

    // No passing record: the empty message instead of rows and summary.
    if (values.empty()) {
        std::puts(Texts::NONE_FOUND);
        return;
    }

    auto shown = std::min<std::size_t>(values.size(), TOP_COUNT);
    std::partial_sort(values.begin(), values.begin() + shown, values.end(), ranks_before);
    for (std::size_t rank = 0; rank < shown; ++rank) {
        const tally_value& value = values[rank];
        std::printf(Texts::ROW, static_cast<int>(rank + 1), value.text, value.count);
    }
    std::printf(Texts::SUMMARY, static_cast<int>(values.size()));
}

// One tally for every ranking: each reuses the memory the last one filled.
value_tally& reused_tally() {
    static value_tally tally;
    return tally;
}

template <typename Texts, std::size_t N>
void show_ranking(char (log_entry::*field)[N]) {
    value_tally& tally = reused_tally();
    tally.reset(static_cast<std::size_t>(total_entries));
    tally_field(tally, field);
    print_ranking<Texts>(tally);
}

}  // namespace

void show_top_x_ips() {
    show_ranking<ip_texts>(&log_entry::ip_address);
}

void show_top_user_agents() {
    show_ranking<user_agent_texts>(&log_entry::user_agent);
}
