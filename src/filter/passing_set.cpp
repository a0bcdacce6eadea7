// The filter set's result: the match sets combined by the rule of
// evaluation, its count, and the passing indices of a range taken from it.
#include "filter/passing_set.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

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

constexpr std::size_t CATEGORY_COUNT = std::size(FILTER_CATEGORIES);
constexpr std::size_t MOST_SETS = CATEGORY_COUNT * MAX_FILTERS_PER_TYPE;

// The words of the match sets of one combination, gathered once before its
// chunks: the inclusions category by category, and the exclusions.
struct gathered_sets {
    const uint64_t* inclusions[MOST_SETS];
    // Where the inclusions of each category holding any end.
    std::size_t category_ends[CATEGORY_COUNT];
    std::size_t categories = 0;
    std::size_t inclusion_count = 0;
    const uint64_t* exclusions[MOST_SETS];
    std::size_t exclusion_count = 0;
};

void gather_sets(gathered_sets& sets) {
    for (const category_row& row : FILTER_CATEGORIES) {
        const int32_t count =
            std::clamp(filter_count(row.category), int32_t{0}, MAX_FILTERS_PER_TYPE);
        const std::size_t before = sets.inclusion_count;
        for (int32_t k = 0; k < count; ++k) {
            const uint64_t* const words = match_set_at(row.category, k).words();
            if (is_exclusion_at(row.category, k)) {
                sets.exclusions[sets.exclusion_count++] = words;
            } else {
                sets.inclusions[sets.inclusion_count++] = words;
            }
        }
        if (sets.inclusion_count > before)
            sets.category_ends[sets.categories++] = sets.inclusion_count;
    }
}

// Clears the bits past the last record, which a set that starts full has.
void clear_past_last(record_bits& set) {
    const int32_t used = set.records() % RECORDS_PER_WORD;
    if (used != 0) set.words()[set.word_count() - 1] &= (uint64_t{1} << used) - 1;
}

// Words [begin, end) of `to` ANDed, category by category, with the OR of
// that category's inclusions.
void and_each_category(const gathered_sets& sets, uint64_t* to, std::size_t begin,
                       std::size_t end) {
    uint64_t any[CHUNK_WORDS];
    std::size_t first = 0;
    for (std::size_t c = 0; c < sets.categories; ++c) {
        const std::size_t last = sets.category_ends[c];
        const uint64_t* const opening = sets.inclusions[first];
        for (std::size_t w = begin; w < end; ++w) any[w - begin] = opening[w];
        for (std::size_t k = first + 1; k < last; ++k) {
            const uint64_t* const from = sets.inclusions[k];
            for (std::size_t w = begin; w < end; ++w) any[w - begin] |= from[w];
        }
        for (std::size_t w = begin; w < end; ++w) to[w] &= any[w - begin];
        first = last;
    }
}

// The rule of evaluation. A record that any exclusion matches fails. Of the
// others, in AND mode those pass that every inclusion matches (so every
// category accepts them); in OR mode those that at least one inclusion of
// any category matches, or all of them when no category holds an inclusion;
// in KATEGORIE mode those that at least one inclusion of every category
// holding inclusions matches.
void combine(record_bits& out) {
    gathered_sets sets;
    gather_sets(sets);
    const int32_t mode = filters.mode;
    const bool or_mode = mode == FILTER_MODE_OR;
    const uint64_t start = or_mode && sets.inclusion_count > 0 ? 0 : ~uint64_t{0};
    uint64_t* const to = out.words();
    const std::size_t words = out.word_count();
    for (std::size_t begin = 0; begin < words; begin += CHUNK_WORDS) {
        const std::size_t end = std::min(words, begin + CHUNK_WORDS);
        std::fill(to + begin, to + end, start);
        if (mode == FILTER_MODE_CATEGORY) {
            and_each_category(sets, to, begin, end);
        } else {
            for (std::size_t k = 0; k < sets.inclusion_count; ++k) {
                const uint64_t* const from = sets.inclusions[k];
                if (or_mode) {
                    for (std::size_t w = begin; w < end; ++w) to[w] |= from[w];
                } else {
                    for (std::size_t w = begin; w < end; ++w) to[w] &= from[w];
                }
            }
        }
        for (std::size_t k = 0; k < sets.exclusion_count; ++k) {
            const uint64_t* const from = sets.exclusions[k];
            for (std::size_t w = begin; w < end; ++w) to[w] &= ~from[w];
        }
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
