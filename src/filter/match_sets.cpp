// The match sets of the filters: the filters to decide put into one walk
// over the records, which judges a word of records by each of them in turn,
// and the sets kept in the positions of the lists.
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

// The filters of the category of `Row` that the next walk decides: their
// rules and the sets their verdicts go to.
template <class Row>
struct category_walk {
    int32_t count;
    typename Row::rule rules[MAX_FILTERS_PER_TYPE];
    record_bits* sets[MAX_FILTERS_PER_TYPE];
};

filter_categories::each<category_walk> walk;

// Offsets in a record of bytes whose cache lines hold the fields that the
// planned filters read.
struct fetched_lines {
    std::size_t offsets[filter_categories::cache_lines];
    std::size_t count;
};

fetched_lines fetched;

template <class Row>
category_walk<Row>& walk_of() {
    return std::get<category_walk<Row>>(walk);
}

void clear_walk() {
    filter_categories::for_each([]<class Row>() { walk_of<Row>().count = 0; });
}

// Puts `filter` into the next walk, its verdicts going to `set`, which is
// first made to fit the store. Throws std::bad_alloc when no memory is
// left for the set.
template <class Row>
void plan_filter(const typename Row::filter& filter, record_bits& set) {
    set.resize(total_entries);
    category_walk<Row>& planned = walk_of<Row>();
    Row::prepare(filter, planned.rules[planned.count]);
    planned.sets[planned.count] = &set;
    ++planned.count;
}

// The part of a record that the planned filters of the category of `Row`
// read: that of the category, or less where each rule tells how much of
// its field it reads (an address no longer than the filter's).
template <class Row>
record_part part_read(const category_walk<Row>& planned) {
    record_part part = Row::part;
    if constexpr (requires(const typename Row::rule& rule) { rule.bytes_read(); }) {
        std::size_t most = 1;
        for (int32_t k = 0; k < planned.count; ++k) {
            most = std::max(most, planned.rules[k].bytes_read());
        }
        part.bytes = std::min(part.bytes, most);
    }
    return part;
}

// Lists the cache lines of a record that the planned filters read.
void plan_fetches() {
    fetched.count = 0;
    filter_categories::for_each([]<class Row>() {
        const category_walk<Row>& planned = walk_of<Row>();
        if (planned.count == 0) return;
        for_each_cache_line(part_read(planned),
                            [](std::size_t offset) { fetched.offsets[fetched.count++] = offset; });
    });
}

// Records between the one whose fields are asked for and the one judged.
constexpr int32_t FETCH_DISTANCE = 32;

// Asks for the cache lines of `e` that the planned filters read. Kept
// inline: a call of a function that only prefetches may be dropped.
[[gnu::always_inline]] inline void fetch_judged(const log_entry& e) {
    const char* record = reinterpret_cast<const char*>(&e);
    for (std::size_t k = 0; k < fetched.count; ++k) __builtin_prefetch(record + fetched.offsets[k]);
}

// The records of one word of the sets: `count` of them from `first` on,
// and whether the walk still has to ask for the fields of the records
// FETCH_DISTANCE further on.
struct word_records {
    const log_entry* first;
    int32_t count;
    int32_t ahead;  // records after them that may be fetched
    bool fetch;
};

// The verdicts of `rule` on the records of `word`, bit k for record k, by
// the same match that passes_filter uses.
template <class Row, bool Fetch>
[[gnu::always_inline]] inline uint64_t judge_word(const typename Row::rule& rule,
                                                  const word_records& word) {
    uint64_t bits = 0;
    for (int32_t k = 0; k < word.count; ++k) {
        if (Fetch && word.count - k + word.ahead > FETCH_DISTANCE) {
            fetch_judged(word.first[k + FETCH_DISTANCE]);
        }
        bits |= uint64_t{rule.matches(Row::judged_in(word.first[k]))} << k;
    }
    return bits;
}

// Writes the verdicts of every planned filter of the category of `Row` on
// the records of `word` into word `w` of their sets. The first filter of
// the walk to read the records asks for those further on; the others find
// the records' fields in the cache.
template <class Row>
void judge_planned(word_records& word, std::size_t w) {
    category_walk<Row>& planned = walk_of<Row>();
    for (int32_t k = 0; k < planned.count; ++k) {
        const typename Row::rule& rule = planned.rules[k];
        planned.sets[k]->words()[w] =
            word.fetch ? judge_word<Row, true>(rule, word) : judge_word<Row, false>(rule, word);
        word.fetch = false;
    }
}

// Decides every planned filter of the categories of `Rows` over the store,
// a word of records at a time, each record's fields fetched a few records
// ahead. Nothing planned: no record is read.
template <class... Rows>
void walk_store() {
    plan_fetches();
    if (fetched.count == 0) return;
    const int32_t total = total_entries;
    const std::size_t words =
        (static_cast<std::size_t>(std::max(total, int32_t{0})) + RECORDS_PER_WORD - 1) /
        RECORDS_PER_WORD;
    for (std::size_t w = 0; w < words; ++w) {
        const auto low = static_cast<int32_t>(w * RECORDS_PER_WORD);
        const int32_t in_word = std::min(total - low, RECORDS_PER_WORD);
        word_records word{all_entries + low, in_word, total - low - in_word, true};
        (judge_planned<Rows>(word, w), ...);
    }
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
    clear_walk();
    plan_filter<row>(filter, set);
    // A walk made for the one category it judges.
    walk_store<row>();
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
    clear_walk();
    filter_categories::for_each([]<class Row>() {
        const int32_t count = std::clamp(filters.*Row::count, int32_t{0}, MAX_FILTERS_PER_TYPE);
        for (int32_t k = 0; k < count; ++k) {
            plan_filter<Row>((filters.*Row::list)[k], sets_of<Row>()[static_cast<std::size_t>(k)]);
        }
    });
    filter_categories::with_all([]<class... Rows>() { walk_store<Rows...>(); });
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
