// The match sets of the filters: one filter decided over the whole store in
// one walk over the field it reads, and the sets kept in the positions of
// the lists.
#include "filter/match_sets.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

#include "filter/filter_categories.h"
#include "filter/passing_entries.h"
#include "ingest/log_store.h"

namespace {

// The sets of the category of `Row`; a type of its own for each category,
// so that the table holds one of each.
template <class Row>
struct category_sets {
    std::array<record_bits, MAX_FILTERS_PER_TYPE> sets;
};

filter_categories::each<category_sets> kept;

// The store the sets were decided over, and whether that went through.
const log_entry* decided_entries = nullptr;
int32_t decided_records = 0;
bool decided = true;
uint64_t sets_version = 0;

template <class Row>
std::array<record_bits, MAX_FILTERS_PER_TYPE>& sets_of() {
    return std::get<category_sets<Row>>(kept).sets;
}

// Records between the one whose field is asked for and the one decided.
constexpr int32_t FETCH_DISTANCE = 32;

// Sets the bit of every record of the store that `rule` matches, the field
// of each a few records ahead fetched meanwhile; `set` has room for them.
template <class Row>
void decide_records(const typename Row::rule& rule, record_bits& set) {
    const log_entry* const entries = all_entries;
    const int32_t total = total_entries;
    uint64_t* const words = set.words();
    const std::size_t word_count = set.word_count();
    for (std::size_t w = 0; w < word_count; ++w) {
        const auto low = static_cast<int32_t>(w * RECORDS_PER_WORD);
        const int32_t in_word = std::min(total - low, RECORDS_PER_WORD);
        uint64_t bits = 0;
        for (int32_t k = 0; k < in_word; ++k) {
            const int32_t i = low + k;
            if (total - i > FETCH_DISTANCE) fetch_part(entries[i + FETCH_DISTANCE], Row::part);
            bits |= uint64_t{rule.matches(Row::judged(entries[i]))} << k;
        }
        words[w] = bits;
    }
}

// Makes `set` the match set of `filter` over the store as it is now. Throws
// std::bad_alloc before any bit is written when no memory is left.
template <class Row>
void decide_filter(const typename Row::filter& filter, record_bits& set) {
    set.resize(total_entries);
    typename Row::rule rule;
    Row::prepare(filter, rule);
    decide_records<Row>(rule, set);
}

bool store_changed() {
    return decided_entries != all_entries || decided_records != total_entries;
}

}  // namespace

template <class Filter>
void decide_match_set(const Filter& filter, int32_t position) {
    using row = filter_categories::row_of_filter<Filter>;
    if (position < 0 || position >= MAX_FILTERS_PER_TYPE) return;
    keep_match_sets_current();
    record_bits set;
    decide_filter<row>(filter, set);
    sets_of<row>()[static_cast<std::size_t>(position)] = std::move(set);
    ++sets_version;
}

template void decide_match_set(const status_filter& filter, int32_t position);
template void decide_match_set(const method_filter& filter, int32_t position);
template void decide_match_set(const ip_filter& filter, int32_t position);
template void decide_match_set(const time_filter& filter, int32_t position);
template void decide_match_set(const user_agent_filter& filter, int32_t position);
template void decide_match_set(const url_filter& filter, int32_t position);

void remove_match_set(filter_category category, int32_t position) {
    if (position < 0 || position >= MAX_FILTERS_PER_TYPE) return;
    filter_categories::with(category, [position]<class Row>() {
        auto& sets = sets_of<Row>();
        std::rotate(sets.begin() + position, sets.begin() + position + 1, sets.end());
        sets.back().release();
    });
    ++sets_version;
}

void drop_match_sets() {
    filter_categories::for_each([]<class Row>() {
        for (record_bits& set : sets_of<Row>()) set.release();
    });
    ++sets_version;
}

const record_bits* match_sets_of(filter_category category) {
    return filter_categories::with(
        category, []<class Row>() -> const record_bits* { return sets_of<Row>().data(); });
}

void refresh_match_sets() {
    decided = false;
    ++sets_version;
    filter_categories::for_each([]<class Row>() {
        const int32_t count = std::clamp(filters.*Row::count, int32_t{0}, MAX_FILTERS_PER_TYPE);
        for (int32_t k = 0; k < count; ++k) {
            decide_filter<Row>((filters.*Row::list)[k], sets_of<Row>()[static_cast<std::size_t>(k)]);
        }
    });
    decided_entries = all_entries;
    decided_records = total_entries;
    decided = true;
}

void keep_match_sets_current() {
    if (!decided || store_changed()) refresh_match_sets();
}

uint64_t match_sets_version() {
    return sets_version;
}
