// The filter set's result: the match sets combined by the rule of
// evaluation, its count, and the passing indices of a range taken from it.
#include "filter/passing_set.h"

#include <algorithm>
#include <cstddef>

#include "filter/match_sets.h"
#include "filter/record_bits.h"
#include "ingest/log_store.h"

namespace {

struct combined_result {
    record_bits passing;  // used only while the set holds filters
    int32_t count = 0;
    bool ready = false;
    uint64_t filters_version = 0;  // of the filter set it was combined for
    uint64_t sets_version = 0;     // of the match sets it was combined from
};

combined_result result;

// Words of the result combined at a time: every set is applied to them in
// turn while they stay in the nearest cache.
constexpr std::size_t CHUNK_WORDS = 512;

// Calls apply(set) for the match set of every exclusion (`exclusions`) or
// every inclusion of `category`.
template <class Apply>
void for_each_match_set_of(filter_category category, bool exclusions, Apply apply) {
    const int32_t count = std::clamp(filter_count(category), int32_t{0}, MAX_FILTERS_PER_TYPE);
    for (int32_t k = 0; k < count; ++k) {
        if (is_exclusion_at(category, k) == exclusions) apply(match_set_at(category, k));
    }
}

// The same over every category.
template <class Apply>
void for_each_match_set(bool exclusions, Apply apply) {
    for (const category_row& row : FILTER_CATEGORIES) {
        for_each_match_set_of(row.category, exclusions, apply);
    }
}

bool holds_inclusion() {
    bool found = false;
    for_each_match_set(false, [&found](const record_bits&) { found = true; });
    return found;
}

// Clears the bits past the last record, which a set that starts full has.
void clear_past_last(record_bits& set) {
    const int32_t used = set.records() % RECORDS_PER_WORD;
    if (used != 0) set.words()[set.word_count() - 1] &= (uint64_t{1} << used) - 1;
}

// Words [begin, end) of `to` ANDed, category by category, with the OR of
// that category's inclusions; a category without inclusions leaves them.
void and_each_category(uint64_t* to, std::size_t begin, std::size_t end) {
    uint64_t any[CHUNK_WORDS];
    for (const category_row& row : FILTER_CATEGORIES) {
        bool held = false;
        for_each_match_set_of(row.category, false, [&](const record_bits& set) {
            const uint64_t* const from = set.words();
            for (std::size_t w = begin; w < end; ++w) {
                any[w - begin] = held ? any[w - begin] | from[w] : from[w];
            }
            held = true;
        });
        if (!held) continue;
        for (std::size_t w = begin; w < end; ++w) to[w] &= any[w - begin];
    }
}

// The rule of evaluation. A record that any exclusion matches fails. Of the
// others, in AND mode those pass that every inclusion matches (so every
// category accepts them); in OR mode those that at least one inclusion of
// any category matches, or all of them when no category holds an inclusion;
// in KATEGORIE mode those that at least one inclusion of every category
// holding inclusions matches.
void combine(record_bits& out) {
    const int32_t mode = filters.mode;
    const bool or_mode = mode == FILTER_MODE_OR;
    const uint64_t start = or_mode && holds_inclusion() ? 0 : ~uint64_t{0};
    uint64_t* const to = out.words();
    const std::size_t words = out.word_count();
    for (std::size_t begin = 0; begin < words; begin += CHUNK_WORDS) {
        const std::size_t end = std::min(words, begin + CHUNK_WORDS);
        std::fill(to + begin, to + end, start);
        if (mode == FILTER_MODE_CATEGORY) {
            and_each_category(to, begin, end);
        } else {
            for_each_match_set(false, [=](const record_bits& set) {
                const uint64_t* const from = set.words();
                if (or_mode) {
                    for (std::size_t w = begin; w < end; ++w) to[w] |= from[w];
                } else {
                    for (std::size_t w = begin; w < end; ++w) to[w] &= from[w];
                }
            });
        }
        for_each_match_set(true, [=](const record_bits& set) {
            const uint64_t* const from = set.words();
            for (std::size_t w = begin; w < end; ++w) to[w] &= ~from[w];
        });
    }
    clear_past_last(out);
}

// The result for the filter set, its mode and the store as they are now,
// combined again only when one of them changed.
const combined_result& current_result() {
    keep_match_sets_current();
    if (result.ready && result.filters_version == filter_set_version() &&
        result.sets_version == match_sets_version()) {
        return result;
    }
    result.ready = false;
    if (total_filter_count() > 0) {
        result.passing.resize(total_entries);
        combine(result.passing);
        result.count = result.passing.count();
    } else {
        // Without any filter every record passes, and the bits are not needed.
        result.passing.release();
        result.count = total_entries;
    }
    result.filters_version = filter_set_version();
    result.sets_version = match_sets_version();
    result.ready = true;
    return result;
}

}  // namespace

int32_t count_filtered_entries() {
    return current_result().count;
}

int32_t collect_filtered_entries(int32_t begin, int32_t end, int32_t* indices) {
    begin = std::max(begin, int32_t{0});
    end = std::min(end, total_entries);
    if (begin >= end) return 0;
    const combined_result& current = current_result();
    // Without any filter every record passes.
    if (total_filter_count() == 0) {
        for (int32_t i = begin; i < end; ++i) indices[i - begin] = i;
        return end - begin;
    }
    return current.passing.collect(begin, end, indices);
}

template <class Filter>
int32_t add_filter(const Filter& filter) {
    const int32_t before = total_filter_count();
    const int32_t count = append_filter(filter);
    if (total_filter_count() == before) return count;
    try {
        current_result();
    } catch (...) {
        // The filter goes again, so that nothing shows it half added.
        remove_filter_at(category_of(filter), count - 1);
        throw;
    }
    return count;
}

template int32_t add_filter(const status_filter& filter);
template int32_t add_filter(const method_filter& filter);
template int32_t add_filter(const ip_filter& filter);
template int32_t add_filter(const time_filter& filter);
template int32_t add_filter(const user_agent_filter& filter);
template int32_t add_filter(const url_filter& filter);
