// The match sets of the filters: each kept with the serial number of the
// filter it was decided for, lined up with the lists of the filter set
// after every change, and
// the filters still to decide put into one walk over the records, which
// judges a word of records by each of them in turn.
#include "filter/match_sets.h"

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>

#include "filter/category_rules.h"
#include "ingest/log_store.h"
#include "ingest/record_texts.h"
#include "store/worker_threads.h"

namespace {

// A kept set: the verdicts of the filter with serial number `serial`, and
// whether they hold for the store as it is now.
struct kept_set {
    record_bits bits;
    uint64_t serial = 0;
    bool decided = false;
};

// By category, in the positions of its list.
kept_set kept[std::size(FILTER_CATEGORIES)][MAX_FILTERS_PER_TYPE];

kept_set* kept_of(filter_category category) {
    return kept[static_cast<std::size_t>(category)];
}

// The rules of one category that the next walk decides, and the sets their
// verdicts go to.
template <class Rule>
struct planned_rules {
    int32_t count;
    Rule rules[MAX_FILTERS_PER_TYPE];
    record_bits* sets[MAX_FILTERS_PER_TYPE];
};

struct {
    planned_rules<code_rule> status;
    planned_rules<pattern_rule<sizeof(method_filter::pattern) - 1>> method;
    planned_rules<address_rule> ip;
    planned_rules<block_rule> ip_block;  // the IP filters whose values name blocks
    planned_rules<range_rule> time;
    planned_rules<pattern_rule<sizeof(user_agent_filter::pattern) - 1>> user_agent;
    planned_rules<pattern_rule<sizeof(url_filter::pattern) - 1>> url;
} plan;

// The slot of the next planned rule, its verdicts going to `set`, which is
// first made to fit the store. Throws std::bad_alloc when no memory is left
// for the set; nothing is planned then.
template <class Rule>
Rule& next_rule(planned_rules<Rule>& planned, record_bits& set) {
    set.resize(total_entries);
    planned.sets[planned.count] = &set;
    return planned.rules[planned.count++];
}

// Each filter made into the rule of its category.
void plan_filter(const status_filter& filter, record_bits& set) {
    next_rule(plan.status, set).code = filter.code;
}
void plan_filter(const method_filter& filter, record_bits& set) {
    next_rule(plan.method, set).prepare(filter.pattern);
}
void plan_filter(const ip_filter& filter, record_bits& set) {
    if (names_block(filter.ip_address)) {
        next_rule(plan.ip_block, set).prepare(filter.ip_address);
    } else {
        next_rule(plan.ip, set).prepare(filter.ip_address);
    }
}
void plan_filter(const time_filter& filter, record_bits& set) {
    range_rule& rule = next_rule(plan.time, set);
    rule.start = filter.start;
    rule.end = filter.end;
}
void plan_filter(const user_agent_filter& filter, record_bits& set) {
    next_rule(plan.user_agent, set).prepare(filter.pattern);
}
void plan_filter(const url_filter& filter, record_bits& set) {
    next_rule(plan.url, set).prepare(filter.pattern);
}

void clear_plan() {
    plan.status.count = 0;
    plan.method.count = 0;
    plan.ip.count = 0;
    plan.ip_block.count = 0;
    plan.time.count = 0;
    plan.user_agent.count = 0;
    plan.url.count = 0;
}

// The store the sets were decided over, the filter set they were lined up
// with, and whether every set was decided then.
const log_entry* decided_entries = nullptr;
int32_t decided_records = 0;
uint64_t lined_up_version = 0;
bool complete = false;
uint64_t sets_version = 0;

// The slot at or after `from` for the filter of `serial`: the one whose set
// was decided for it, else one that holds no decided set (so that the
// decided ones stay for the filters after it), else `from` itself.
int32_t slot_for(const kept_set* sets, uint64_t serial, int32_t from) {
    for (int32_t j = from; j < MAX_FILTERS_PER_TYPE; ++j) {
        if (sets[j].decided && sets[j].serial == serial) return j;
    }
    for (int32_t j = from; j < MAX_FILTERS_PER_TYPE; ++j) {
        if (!sets[j].decided) return j;
    }
    return from;
}

// Puts the sets of a category into the positions of its filters, plans the
// filters without a decided set, and frees the sets past the list.
void line_up(filter_category category) {
    kept_set* const sets = kept_of(category);
    visit_list(filters, category, [category, sets](const auto& list, int32_t count) {
        count = std::clamp(count, int32_t{0}, MAX_FILTERS_PER_TYPE);
        for (int32_t k = 0; k < count; ++k) {
            const uint64_t serial = filter_serial(category, k);
            std::swap(sets[k], sets[slot_for(sets, serial, k)]);
            if (sets[k].decided && sets[k].serial == serial) continue;
            sets[k].decided = false;
            sets[k].serial = serial;
            plan_filter(list[k], sets[k].bits);
        }
        for (int32_t k = count; k < MAX_FILTERS_PER_TYPE; ++k) {
            sets[k].bits.release();
            sets[k].decided = false;
        }
    });
}

void mark_decided(filter_category category) {
    kept_set* const sets = kept_of(category);
    const int32_t count = std::clamp(filter_count(category), int32_t{0}, MAX_FILTERS_PER_TYPE);
    for (int32_t k = 0; k < count; ++k) sets[k].decided = true;
}

void forget_every_decision() {
    for (auto& sets : kept) {
        for (kept_set& set : sets) set.decided = false;
    }
}

// Offsets in a record of bytes whose cache lines hold the fields that the
// planned rules read.
constexpr std::size_t most_cache_lines() {
    std::size_t lines = 0;
    for (const category_row& row : FILTER_CATEGORIES) lines += cache_line_count(row.judged);
    return lines;
}

struct fetched_lines {
    std::size_t offsets[most_cache_lines()];
    std::size_t count;
};

fetched_lines fetched;

bool holds_planned(filter_category category) {
    switch (category) {
        case filter_category::status:
            return plan.status.count > 0;
        case filter_category::method:
            return plan.method.count > 0;
        case filter_category::ip:
            return plan.ip.count > 0 || plan.ip_block.count > 0;
        case filter_category::time:
            return plan.time.count > 0;
        case filter_category::user_agent:
            return plan.user_agent.count > 0;
        case filter_category::url:
            break;
    }
    return plan.url.count > 0;
}

// The part of a record that the planned rules of a category read: that of
// the category, or less for addresses no longer than the longest planned;
// a block reads the whole address field.
record_part part_read(const category_row& row) {
    record_part part = row.judged;
    if (row.category == filter_category::ip) {
        std::size_t most = plan.ip_block.count > 0 ? ADDRESS_BYTES : 1;
        for (int32_t k = 0; k < plan.ip.count; ++k) {
            most = std::max(most, plan.ip.rules[k].bytes_read());
        }
        part.bytes = std::min(part.bytes, most);
    }
    return part;
}

// Lists the cache lines of a record that the planned rules read.
void plan_fetches() {
    fetched.count = 0;
    for (const category_row& row : FILTER_CATEGORIES) {
        if (!holds_planned(row.category)) continue;
        for_each_cache_line(part_read(row),
                            [](std::size_t offset) { fetched.offsets[fetched.count++] = offset; });
    }
}

// Records between the one whose fields are asked for and the one judged.
constexpr int32_t FETCH_DISTANCE = 32;

// Asks for the cache lines of `e` that the planned rules read. Kept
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

// The verdicts of `rule` on the records of `word`, bit k for record k.
template <bool Fetch, class Rule, class Judged>
[[gnu::always_inline]] inline uint64_t judge_word(const Rule& rule, const word_records& word,
                                                  Judged judged) {
    uint64_t bits = 0;
    for (int32_t k = 0; k < word.count; ++k) {
        if (Fetch && word.count - k + word.ahead > FETCH_DISTANCE) {
            fetch_judged(word.first[k + FETCH_DISTANCE]);
        }
        bits |= uint64_t{rule.matches(judged(word.first[k]))} << k;
    }
    return bits;
}

// Writes the verdicts of every planned rule of a category on the records
// of `word` into word `w` of their sets. The first rule of the walk to read
// the records asks for those further on; the others find them in the cache.
template <class Rule, class Judged>
void judge_each(const planned_rules<Rule>& planned, word_records& word, std::size_t w,
                Judged judged) {
    for (int32_t k = 0; k < planned.count; ++k) {
        const Rule& rule = planned.rules[k];
        planned.sets[k]->words()[w] = word.fetch ? judge_word<true>(rule, word, judged)
                                                 : judge_word<false>(rule, word, judged);
        word.fetch = false;
    }
}

// The verdicts of the planned blocks, each record's address read as a
// number once for all of them; nothing is read when no block is planned.
void judge_blocks(word_records& word, std::size_t w) {
    if (plan.ip_block.count == 0) return;
    address_bits addresses[RECORDS_PER_WORD];
    for (int32_t k = 0; k < word.count; ++k) {
        const log_entry& e = word.first[k];
        addresses[k] = read_address(e.ip_address, sizeof e.ip_address);
    }
    const log_entry* const first = word.first;
    judge_each(plan.ip_block, word, w,
               [&addresses, first](const log_entry& e) { return addresses[&e - first]; });
}

// What each category's rules judge of a record.
void judge_category(filter_category category, word_records& word, std::size_t w) {
    switch (category) {
        case filter_category::status:
            return judge_each(plan.status, word, w,
                              [](const log_entry& e) { return e.status_code; });
        case filter_category::method:
            return judge_each(plan.method, word, w,
                              [](const log_entry& e) { return field_text(e.method); });
        case filter_category::ip:
            judge_each(plan.ip, word, w,
                       [](const log_entry& e) { return address_rule::judged(e.ip_address); });
            return judge_blocks(word, w);
        case filter_category::time:
            return judge_each(plan.time, word, w, [](const log_entry& e) { return e.time; });
        case filter_category::user_agent:
            return judge_each(plan.user_agent, word, w,
                              [](const log_entry& e) { return user_agent_text(e); });
        case filter_category::url:
            return judge_each(plan.url, word, w,
                              [](const log_entry& e) { return url_path_text(e); });
    }
}

// Words of the sets a worker thread decides at least: fewer cost more to
// hand over than they take.
constexpr std::size_t WORDS_PER_WORKER = 16;

// Decides every planned rule on the records of words [first, last), a word
// at a time, each record's fields fetched a few records ahead. Writes only
// those words of the planned sets, so ranges may be decided side by side.
void decide_words(std::size_t first, std::size_t last) {
    const int32_t total = total_entries;
    for (std::size_t w = first; w < last; ++w) {
        const auto low = static_cast<int32_t>(w * RECORDS_PER_WORD);
        const int32_t in_word = std::min(total - low, RECORDS_PER_WORD);
        word_records word{all_entries + low, in_word, total - low - in_word, true};
        for (const category_row& row : FILTER_CATEGORIES) judge_category(row.category, word, w);
    }
}

// Decides every planned rule over the store, ranges of words on worker
// threads. Nothing planned: no record is read.
void walk_store() {
    plan_fetches();
    if (fetched.count == 0) return;
    const std::size_t words =
        (static_cast<std::size_t>(std::max(total_entries, int32_t{0})) + RECORDS_PER_WORD - 1) /
        RECORDS_PER_WORD;
    run_in_ranges(words, WORDS_PER_WORKER, decide_words);
}

bool store_changed() {
    return decided_entries != all_entries || decided_records != total_entries;
}

}  // namespace

void keep_match_sets_current() {
    if (complete && !store_changed() && lined_up_version == filter_set_version()) return;
    if (store_changed()) forget_every_decision();
    complete = false;
    ++sets_version;
    clear_plan();
    for (const category_row& row : FILTER_CATEGORIES) line_up(row.category);
    walk_store();
    for (const category_row& row : FILTER_CATEGORIES) mark_decided(row.category);
    decided_entries = all_entries;
    decided_records = total_entries;
    lined_up_version = filter_set_version();
    complete = true;
}

const record_bits& match_set_at(filter_category category, int32_t position) {
    return kept_of(category)[position].bits;
}

void refresh_match_sets() {
    forget_every_decision();
    complete = false;
}

uint64_t match_sets_version() {
    return sets_version;
}
