// The filter set's result: the match sets combined after the evaluation
// rules, its count, and the passing indices of a range taken from it.
#include "filter/passing_set.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "filter/filter_categories.h"
#include "filter/filter_eval.h"
#include "filter/filter_set.h"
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
// every inclusion of the filter set.
template <class Apply>
void for_each_match_set(bool exclusions, Apply apply) {
    filter_categories::for_each([exclusions, &apply]<class Row>() {
        const auto& list = filters.*Row::list;
        const record_bits* const sets = match_sets_of(Row::id);
        const int32_t count = std::clamp(filters.*Row::count, int32_t{0}, MAX_FILTERS_PER_TYPE);
        for (int32_t k = 0; k < count; ++k) {
            if ((list[k].is_exclude != 0) == exclusions) apply(sets[k]);
        }
    });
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

// The evaluation rules. A record that any exclusion matches fails. Of the
// others, in AND mode those pass that every inclusion matches (so every
// category accepts them); in OR mode those that at least one inclusion of
// any category matches, or all of them when no category holds an inclusion.
void combine(record_bits& out) {
    const bool or_mode = filters.mode == FILTER_MODE_OR;
    const uint64_t start = or_mode && holds_inclusion() ? 0 : ~uint64_t{0};
    uint64_t* const to = out.words();
    const std::size_t words = out.word_count();
    for (std::size_t begin = 0; begin < words; begin += CHUNK_WORDS) {
        const std::size_t end = std::min(words, begin + CHUNK_WORDS);
        std::fill(to + begin, to + end, start);
        for_each_match_set(false, [=](const record_bits& set) {
            const uint64_t* const from = set.words();
            if (or_mode) {
                for (std::size_t w = begin; w < end; ++w) to[w] |= from[w];
            } else {
                for (std::size_t w = begin; w < end; ++w) to[w] &= from[w];
            }
        });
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
        result.count = total_entries;
    }
    result.filters_version = filter_set_version();
    result.sets_version = match_sets_version();
    result.ready = true;
    return result;
}

}  // namespace

void reserve_passing_set() {
    result.ready = false;
    result.passing.resize(total_entries);
}

void release_passing_set() {
    result.ready = false;
    result.passing.release();
}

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
