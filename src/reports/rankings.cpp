// The three top-20 rankings over the passing records.
#include "reports/rankings.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/terminal_text.h"
#include "filter/passing_entries.h"
#include "ingest/record_parts.h"
#include "ingest/record_texts.h"
#include "reports/address_numbers.h"
#include "reports/value_tally.h"

namespace {

// The texts of one ranking; its row format pads the value to its own width.
struct ip_texts {
    static constexpr char TITLE[] = "\n=== TOP %d IP-ADRESSEN ===\n";
    static constexpr char COLUMNS[] = "Rang | IP-Adresse       | Anzahl Anfragen";
    static constexpr char RULE[] = "-----|------------------|----------------";
    static constexpr char ROW[] = "%-4d | %-16.*s | %d\n";
    static constexpr char NONE_FOUND[] = "Keine IP-Adressen in den gefilterten Daten gefunden.";
    static constexpr char SUMMARY[] = "\nInsgesamt %d verschiedene IP-Adressen gefunden.\n";
};

struct user_agent_texts {
    static constexpr char TITLE[] = "\n=== TOP %d USER AGENTS ===\n";
    static constexpr char COLUMNS[] =
        "Rang | User Agent                          | Anzahl Anfragen";
    static constexpr char RULE[] = "-----|--------------------------------------|----------------";
    static constexpr char ROW[] = "%-4d | %-34.*s | %d\n";
    static constexpr char NONE_FOUND[] = "Keine User Agents in den gefilterten Daten gefunden.";
    static constexpr char SUMMARY[] = "\nInsgesamt %d verschiedene User Agents gefunden.\n";
};

struct url_path_texts {
    static constexpr char TITLE[] = "\n=== TOP %d URL-PFADE ===\n";
    static constexpr char COLUMNS[] =
        "Rang | URL-Pfad                            | Anzahl Anfragen";
    static constexpr char RULE[] = "-----|--------------------------------------|----------------";
    static constexpr char ROW[] = "%-4d | %-34.*s | %d\n";
    static constexpr char NONE_FOUND[] = "Keine URL-Pfade in den gefilterten Daten gefunden.";
    static constexpr char SUMMARY[] = "\nInsgesamt %d verschiedene URL-Pfade gefunden.\n";
};

// Passing records whose field is fetched ahead of the one being counted.
constexpr int32_t FETCH_DISTANCE = 16;

// A record's address into the tally, searched for its end there: most
// addresses end within the two words the tally reads first.
void add_address(value_tally& tally, const log_entry& entry) {
    tally.add(entry.ip_address, sizeof entry.ip_address);
}

// A record's whole text `Text` into the tally, its length known.
template <text_span (*Text)(const log_entry&)>
void add_whole_text(value_tally& tally, const log_entry& entry) {
    const text_span text = Text(entry);
    tally.add_text(reinterpret_cast<const char*>(text.bytes), text.length, text.readable);
}

// A record's text field `Field` into the tally, measured there, or, when
// the text fills the field and so may have outgrown it, the whole text as
// `Whole` gives it: the record's marks tell, and they are asked only then,
// so that the cache line they lie in is seldom read.
template <auto Field, text_span (*Whole)(const log_entry&)>
void add_text_field(value_tally& tally, const log_entry& entry) {
    if (!tally.add_unless_full(entry.*Field, sizeof(entry.*Field))) {
        add_whole_text<Whole>(tally, entry);
    }
}

// Counts one text of each passing record, with the parts `Fetched` of each
// fetched ahead.
template <void (*Add)(value_tally&, const log_entry&), record_part... Fetched>
void tally_texts(value_tally& tally) {
    for_each_passing_entry(
        FETCH_DISTANCE, [](const log_entry& ahead) { (fetch_part(ahead, Fetched), ...); },
        [&tally](const log_entry& entry) {
            Add(tally, entry);
            return true;
        });
}

// Highest count first; among equal counts the value met first.
bool ranks_before(const tally_value& a, const tally_value& b) {
    if (a.count != b.count) return a.count > b.count;
    return a.first_seen < b.first_seen;
}

template <typename Texts>
void write_ranking(std::span<tally_value> values) {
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
    std::string scratch;
    for (std::size_t rank = 0; rank < shown; ++rank) {
        const tally_value& value = values[rank];
        const std::string_view text = terminal_safe(value.text, scratch);
        std::printf(Texts::ROW, static_cast<int>(rank + 1), printf_length(text), text.data(),
                    value.count);
    }
    std::printf(Texts::SUMMARY, static_cast<int>(values.size()));
}

// One tally for every ranking: each reuses the memory the last one filled.
value_tally& reused_tally() {
    static value_tally tally;
    return tally;
}

// The address ranking of the dialogue's store counts the numbers its
// records hold (address_numbers.h) in an array, and reads the text of an
// address only where it is first met. The arrays are kept for the next
// ranking; only the counts of the numbers met are set back to 0.
class address_number_count {
   public:
    // The addresses of the passing records with their counts, in the order
    // they were first met.
    std::span<tally_value> count_passing() {
        counts_.resize(numbered_addresses());
        met_.clear();
        for_each_passing_entry(
            FETCH_DISTANCE, [](const log_entry& ahead) { fetch_part(ahead, ADDRESS_NUMBER_PART); },
            [this](const log_entry& entry) {
                uint32_t& count = counts_[entry.address_number];
                if (count == 0) met_.push_back({entry.address_number, entry.ip_address});
                ++count;  // at most total_entries
                return true;
            });
        values_.clear();
        for (std::size_t i = 0; i < met_.size(); ++i) {
            uint32_t& count = counts_[met_[i].number];
            values_.push_back({met_[i].address, static_cast<int32_t>(count), i});
            count = 0;
        }
        return values_;
    }

   private:
    // A number met, and the address of the first passing record that had it.
    struct met_number {
        uint32_t number;
        const char* address;
    };
    std::vector<uint32_t> counts_;  // by number
    std::vector<met_number> met_;
    std::vector<tally_value> values_;
};

}  // namespace

void show_top_x_ips() {
    static address_number_count count;
    write_ranking<ip_texts>(count.count_passing());
}

namespace {

// A ranking of texts counted in the reused tally.
void show_tallied_ranking(ranked_field field) {
    value_tally& tally = reused_tally();
    tally.reset(static_cast<std::size_t>(count_filtered_entries()), tally_slots_for(field));
    tally_passing_entries(tally, field);
    print_ranking(tally, field);
}

}  // namespace

void show_top_user_agents() {
    show_tallied_ranking(ranked_field::user_agent);
}

void show_top_url_paths() {
    show_tallied_ranking(ranked_field::url_path);
}

// Most URL paths are shorter than 48 bytes; addresses are shorter than 16
// bytes, and user agents mostly longer than 48.
tally_slots tally_slots_for(ranked_field field) {
    return field == ranked_field::url_path ? tally_slots::wide : tally_slots::narrow;
}

void tally_passing_entries(value_tally& tally, ranked_field field) {
    switch (field) {
        case ranked_field::ip_address:
            tally_texts<add_address, ADDRESS_PART>(tally);
            break;
        case ranked_field::user_agent:
            tally_texts<add_text_field<&log_entry::user_agent, user_agent_text>, USER_AGENT_PART>(
                tally);
            break;
        case ranked_field::url_path:
            tally_texts<add_text_field<&log_entry::url_path, url_path_text>, URL_PART>(tally);
            break;
    }
    tally.settle();
}

void print_ranking(value_tally& tally, ranked_field field) {
    switch (field) {
        case ranked_field::ip_address:
            return write_ranking<ip_texts>(tally.values());
        case ranked_field::user_agent:
            return write_ranking<user_agent_texts>(tally.values());
        case ranked_field::url_path:
            return write_ranking<url_path_texts>(tally.values());
    }
}
