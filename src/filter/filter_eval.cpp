#include "filter/filter_eval.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>

#include "filter/filter_set.h"
#include "ingest/byte_block.h"
#include "ingest/log_store.h"

// Every view walks all records through passes_filter, so the filter set is
// turned once into a prepared form (patterns cut and folded, exclusions and
// inclusions apart, categories without filters left out) that is reused
// until the set changes. Matching is free of side effects, so the order in
// which filters and categories are tried cannot change any result.

namespace {

constexpr std::size_t TEXT_LIMIT = 511;     // bytes of a text that take part in a search
constexpr std::size_t PATTERN_LIMIT = 255;  // bytes of a pattern that take part
constexpr unsigned char CASE_BIT = 0x20;    // 'A' | CASE_BIT == 'a'

constexpr bool is_upper(unsigned char c) {
    return c >= 'A' && c <= 'Z';
}
constexpr bool is_lower(unsigned char c) {
    return c >= 'a' && c <= 'z';
}
constexpr unsigned char fold(unsigned char c) {
    return is_upper(c) ? static_cast<unsigned char>(c | CASE_BIT) : c;
}

// The bits of the first `count` positions of a block.
uint32_t first_positions(std::size_t count) {
    return count >= BLOCK_BYTES ? 0xFFFF : (uint32_t{1} << count) - 1;
}

// A pattern cut to PATTERN_LIMIT bytes and folded. A text byte t matches
// position k exactly when (t | case_bits[k]) == bytes[k]: case_bits[k] is
// CASE_BIT where bytes[k] is a lower-case letter, which lets both cases of
// that letter through and nothing else; elsewhere it is 0 and only the byte
// itself matches. Both arrays are zero past `length` and hold whole blocks.
struct folded_pattern {
    std::size_t length;
    byte_block first;        // bytes[0] in every position
    byte_block first_bits;   // case_bits[0] in every position
    byte_block second;       // bytes[1] in every position
    byte_block second_bits;  // case_bits[1] in every position
    unsigned char bytes[PATTERN_LIMIT + 1];
    unsigned char case_bits[PATTERN_LIMIT + 1];
};

static_assert(sizeof(folded_pattern::bytes) % BLOCK_BYTES == 0);

void fold_pattern(const char* pattern, folded_pattern& out) {
    std::size_t length = 0;
    while (length < PATTERN_LIMIT && pattern[length] != '\0') {
        const unsigned char c = fold(static_cast<unsigned char>(pattern[length]));
        out.bytes[length] = c;
        out.case_bits[length] = is_lower(c) ? CASE_BIT : 0;
        ++length;
    }
    out.length = length;
    std::memset(out.bytes + length, 0, sizeof out.bytes - length);
    std::memset(out.case_bits + length, 0, sizeof out.case_bits - length);
    out.first = byte_block{} + out.bytes[0];
    out.first_bits = byte_block{} + out.case_bits[0];
    out.second = byte_block{} + out.bytes[1];
    out.second_bits = byte_block{} + out.case_bits[1];
}

// The bytes of a text that take part in a search (none of them zero), and
// how many bytes from `bytes` on may be loaded: a record field may be read
// whole, past its terminator.
struct text_span {
    const unsigned char* bytes;
    std::size_t length;
    std::size_t readable;
};

// A text given only by its pointer: its bytes up to the terminator.
text_span bounded_text(const char* text) {
    const std::size_t length = strnlen(text, TEXT_LIMIT);
    return {reinterpret_cast<const unsigned char*>(text), length, length};
}

// A record field: at most TEXT_LIMIT bytes of it, and nothing past its end.
template <std::size_t N>
text_span field_text(const char (&field)[N]) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(field);
    constexpr std::size_t limit = std::min(TEXT_LIMIT, N);
    std::size_t i = 0;
    for (; i < limit && i + BLOCK_BYTES <= N; i += BLOCK_BYTES) {
        const uint32_t ends = bits_of(load_block(bytes + i) == 0);
        if (ends != 0) {
            return {bytes, std::min(i + static_cast<std::size_t>(std::countr_zero(ends)), limit),
                    N};
        }
    }
    while (i < limit && bytes[i] != 0) ++i;
    return {bytes, std::min(i, limit), N};
}

// Whether the pattern matches the text at `at`, of which `room` >= length
// bytes may be loaded.
bool matches_at(const unsigned char* at, std::size_t room, const folded_pattern& p) {
    std::size_t k = 0;
    for (; k < p.length && k + BLOCK_BYTES <= room; k += BLOCK_BYTES) {
        const byte_block text = load_block(at + k) | load_block(p.case_bits + k);
        const uint32_t wanted = first_positions(p.length - k);
        if ((bits_of(text == load_block(p.bytes + k)) & wanted) != wanted) return false;
    }
    for (; k < p.length; ++k) {
        if ((at[k] | p.case_bits[k]) != p.bytes[k]) return false;
    }
    return true;
}

// Whether the folded pattern occurs in the text without regard to the case
// of ASCII letters. Loads nothing outside the text's readable bytes.
[[gnu::always_inline]] inline bool occurs_in(const text_span& text, const folded_pattern& p) {
    if (p.length == 0) return true;
    if (p.length > text.length) return false;
    const std::size_t starts = text.length - p.length + 1;  // positions a match may begin at
    // Whether a match begins at one of the candidate positions of the block at i.
    auto matches_among = [&text, &p, starts](std::size_t i, uint32_t candidates) {
        if (starts - i < BLOCK_BYTES) candidates &= first_positions(starts - i);
        for (; candidates != 0; candidates &= candidates - 1) {
            const std::size_t at = i + static_cast<std::size_t>(std::countr_zero(candidates));
            if (matches_at(text.bytes + at, text.readable - at, p)) return true;
        }
        return false;
    };
    std::size_t i = 0;
    // Candidates agree with the first two bytes of a longer pattern, which
    // leaves few to compare in full.
    if (p.length >= 2) {
        for (; i < starts && i + BLOCK_BYTES + 1 <= text.readable; i += BLOCK_BYTES) {
            const uint32_t candidates =
                bits_of((load_block(text.bytes + i) | p.first_bits) == p.first) &
                bits_of((load_block(text.bytes + i + 1) | p.second_bits) == p.second);
            if (matches_among(i, candidates)) return true;
        }
    }
    for (; i < starts && i + BLOCK_BYTES <= text.readable; i += BLOCK_BYTES) {
        if (matches_among(i, bits_of((load_block(text.bytes + i) | p.first_bits) == p.first))) {
            return true;
        }
    }
    // The last positions, where a whole block would overrun the text.
    for (; i < starts; ++i) {
        if ((text.bytes[i] | p.case_bits[0]) == p.bytes[0] &&
            matches_at(text.bytes + i, text.readable - i, p)) {
            return true;
        }
    }
    return false;
}

// An address compared whole. A record's address field may be loaded past
// its terminator, so its first eight bytes are tested at once.
struct ip_rule {
    char ip_address[sizeof(ip_filter::ip_address)];  // zero-padded
    std::size_t compared;                            // text length with its terminator
    uint64_t head;                                   // first eight bytes, masked
    uint64_t head_mask;                              // the compared ones among them
};

static_assert(sizeof(ip_rule::ip_address) == sizeof(log_entry::ip_address));

struct time_rule {
    log_time start;
    log_time end;
};

// One category's filters, exclusions and inclusions apart, each in the order
// of the list.
template <class Rule>
struct rule_list {
    int32_t exclusion_count;
    int32_t inclusion_count;
    Rule exclusions[MAX_FILTERS_PER_TYPE];
    Rule inclusions[MAX_FILTERS_PER_TYPE];
};

constexpr std::size_t CATEGORY_COUNT = 6;

// Offsets in a record of the cache lines that some categories read first.
struct line_list {
    std::size_t offsets[4 * CATEGORY_COUNT];
    std::size_t count;
};

struct prepared_filters {
    bool ready;
    uint64_t version;  // of the set it was made from
    bool or_mode;
    rule_list<int32_t> status;
    rule_list<folded_pattern> method;
    rule_list<ip_rule> ip;
    rule_list<time_rule> time;
    rule_list<folded_pattern> user_agent;
    rule_list<folded_pattern> url;
    filter_category order[CATEGORY_COUNT];  // the categories holding filters, in trial order
    std::size_t active;                     // entries used in `order`
    line_list first_lines;                  // read by order[0]
    line_list other_lines;                  // read by the others
};

prepared_filters prepared;

// A category accepts a value when no exclusion matches it and its
// inclusions match as the mode asks: all of them in AND mode, one in OR mode.
// A category without inclusions asks for no match.
template <class Rule, class Matches>
int accepts(const rule_list<Rule>& list, bool or_mode, Matches matches) {
    for (int32_t k = 0; k < list.exclusion_count; ++k) {
        if (matches(list.exclusions[k])) return 0;
    }
    if (list.inclusion_count == 0) return 1;
    if (or_mode) {
        for (int32_t k = 0; k < list.inclusion_count; ++k) {
            if (matches(list.inclusions[k])) return 1;
        }
        return 0;
    }
    for (int32_t k = 0; k < list.inclusion_count; ++k) {
        if (!matches(list.inclusions[k])) return 0;
    }
    return 1;
}

template <class Filter, class Rule, class Convert>
void prepare_list(const Filter (&list)[MAX_FILTERS_PER_TYPE], int32_t count, rule_list<Rule>& rules,
                  Convert convert) {
    rules.exclusion_count = 0;
    rules.inclusion_count = 0;
    const int32_t used = std::clamp(count, int32_t{0}, MAX_FILTERS_PER_TYPE);
    for (int32_t k = 0; k < used; ++k) {
        const Filter& filter = list[k];
        Rule& rule = filter.is_exclude != 0 ? rules.exclusions[rules.exclusion_count++]
                                            : rules.inclusions[rules.inclusion_count++];
        convert(filter, rule);
    }
}

void prepare_ip_rule(const ip_filter& filter, ip_rule& rule) {
    std::memset(rule.ip_address, 0, sizeof rule.ip_address);
    const std::size_t length = strnlen(filter.ip_address, sizeof rule.ip_address - 1);
    std::memcpy(rule.ip_address, filter.ip_address, length);
    rule.compared = length + 1;
    unsigned char mask[sizeof(uint64_t)] = {};
    std::memset(mask, 0xFF, std::min(rule.compared, sizeof mask));
    std::memcpy(&rule.head_mask, mask, sizeof mask);
    rule.head = load_word(rule.ip_address) & rule.head_mask;
}

void prepare_rules() {
    prepare_list(filters.status_filters, filters.status_count, prepared.status,
                 [](const status_filter& f, int32_t& rule) { rule = f.code; });
    prepare_list(
        filters.method_filters, filters.method_count, prepared.method,
        [](const method_filter& f, folded_pattern& rule) { fold_pattern(f.pattern, rule); });
    prepare_list(filters.ip_filters, filters.ip_count, prepared.ip, prepare_ip_rule);
    prepare_list(filters.time_filters, filters.time_count, prepared.time,
                 [](const time_filter& f, time_rule& rule) {
                     rule = {f.start, f.end};
                 });
    prepare_list(
        filters.user_agent_filters, filters.user_agent_count, prepared.user_agent,
        [](const user_agent_filter& f, folded_pattern& rule) { fold_pattern(f.pattern, rule); });
    prepare_list(filters.url_filters, filters.url_count, prepared.url,
                 [](const url_filter& f, folded_pattern& rule) { fold_pattern(f.pattern, rule); });
}

// Cheapest first: one integer, six integers, a short text, then searches.
constexpr filter_category COST_ORDER[] = {filter_category::status,     filter_category::time,
                                          filter_category::ip,         filter_category::method,
                                          filter_category::user_agent, filter_category::url};

template <class Rule>
int32_t inclusions_of(const rule_list<Rule>& list, int32_t& total) {
    total = list.exclusion_count + list.inclusion_count;
    return list.inclusion_count;
}

int32_t category_inclusions(filter_category category, int32_t& total) {
    switch (category) {
        case filter_category::status:
            return inclusions_of(prepared.status, total);
        case filter_category::method:
            return inclusions_of(prepared.method, total);
        case filter_category::ip:
            return inclusions_of(prepared.ip, total);
        case filter_category::time:
            return inclusions_of(prepared.time, total);
        case filter_category::user_agent:
            return inclusions_of(prepared.user_agent, total);
        case filter_category::url:
            return inclusions_of(prepared.url, total);
    }
    return 0;
}

// Only categories holding filters are tried. Those most likely to settle a
// record go first: in AND mode a category with inclusions (it rejects most
// records), in OR mode one of exclusions only (it accepts most records).
void prepare_order() {
    prepared.active = 0;
    for (const bool settles_early : {true, false}) {
        for (const filter_category category : COST_ORDER) {
            int32_t total = 0;
            const int32_t inclusions = category_inclusions(category, total);
            const bool settles = prepared.or_mode ? inclusions == 0 : inclusions > 0;
            if (total > 0 && settles == settles_early) prepared.order[prepared.active++] = category;
        }
    }
}

// The cache lines a category reads first: its whole field, or the first
// bytes of the two long texts.
void add_lines(filter_category category, line_list& lines) {
    auto add_range = [&lines](std::size_t offset, std::size_t bytes) {
        for (std::size_t at = offset; at < offset + bytes; at += 64)
            lines.offsets[lines.count++] = at;
        lines.offsets[lines.count++] = offset + bytes - 1;
    };
    switch (category) {
        case filter_category::status:
            add_range(offsetof(log_entry, status_code), sizeof(log_entry::status_code));
            break;
        case filter_category::method:
            add_range(offsetof(log_entry, method), sizeof(log_entry::method));
            break;
        case filter_category::ip:
            add_range(offsetof(log_entry, ip_address), sizeof(log_entry::ip_address));
            break;
        case filter_category::time:
            add_range(offsetof(log_entry, time), sizeof(log_entry::time));
            break;
        case filter_category::user_agent:
            add_range(offsetof(log_entry, user_agent), 192);
            break;
        case filter_category::url:
            add_range(offsetof(log_entry, url_path), 128);
            break;
    }
}

void prepare_lines() {
    prepared.first_lines.count = 0;
    prepared.other_lines.count = 0;
    for (std::size_t k = 0; k < prepared.active; ++k) {
        add_lines(prepared.order[k], k == 0 ? prepared.first_lines : prepared.other_lines);
    }
}

const prepared_filters& current_preparation() {
    const uint64_t version = filter_set_version();
    if (prepared.ready && prepared.version == version) return prepared;
    prepared.version = version;
    prepared.or_mode = filters.mode == FILTER_MODE_OR;
    prepare_rules();
    prepare_order();
    prepare_lines();
    prepared.ready = true;
    return prepared;
}

int status_accepts(const prepared_filters& p, int32_t status_code) {
    return accepts(p.status, p.or_mode,
                   [status_code](int32_t code) { return code == status_code; });
}

int method_accepts(const prepared_filters& p, const text_span& method) {
    return accepts(p.method, p.or_mode,
                   [&method](const folded_pattern& rule) { return occurs_in(method, rule); });
}

int ip_accepts(const prepared_filters& p, const char* ip_address) {
    return accepts(p.ip, p.or_mode, [ip_address](const ip_rule& rule) {
        return std::strcmp(rule.ip_address, ip_address) == 0;
    });
}

// The same for a record's address field, which may be loaded whole.
int ip_field_accepts(const prepared_filters& p,
                     const char (&ip_address)[sizeof(ip_rule::ip_address)]) {
    const auto* field = reinterpret_cast<const unsigned char*>(ip_address);
    const uint64_t head = load_word(field);
    return accepts(p.ip, p.or_mode, [field, head](const ip_rule& rule) {
        return (head & rule.head_mask) == rule.head &&
               (rule.compared <= sizeof head ||
                std::memcmp(field + sizeof head, rule.ip_address + sizeof head,
                            rule.compared - sizeof head) == 0);
    });
}

int time_accepts(const prepared_filters& p, log_time time) {
    return accepts(p.time, p.or_mode, [time](const time_rule& rule) {
        return compare_times(rule.start, time) <= 0 && compare_times(time, rule.end) <= 0;
    });
}

int user_agent_accepts(const prepared_filters& p, const text_span& user_agent) {
    return accepts(p.user_agent, p.or_mode, [&user_agent](const folded_pattern& rule) {
        return occurs_in(user_agent, rule);
    });
}

int url_accepts(const prepared_filters& p, const text_span& url_path) {
    return accepts(p.url, p.or_mode,
                   [&url_path](const folded_pattern& rule) { return occurs_in(url_path, rule); });
}

template <filter_category category>
int category_accepts(const prepared_filters& p, const log_entry& e) {
    if constexpr (category == filter_category::status) {
        return status_accepts(p, e.status_code);
    } else if constexpr (category == filter_category::method) {
        return method_accepts(p, field_text(e.method));
    } else if constexpr (category == filter_category::ip) {
        return ip_field_accepts(p, e.ip_address);
    } else if constexpr (category == filter_category::time) {
        return time_accepts(p, e.time);
    } else if constexpr (category == filter_category::user_agent) {
        return user_agent_accepts(p, field_text(e.user_agent));
    } else {
        return url_accepts(p, field_text(e.url_path));
    }
}

int category_accepts(const prepared_filters& p, filter_category category, const log_entry& e) {
    switch (category) {
        case filter_category::status:
            return category_accepts<filter_category::status>(p, e);
        case filter_category::method:
            return category_accepts<filter_category::method>(p, e);
        case filter_category::ip:
            return category_accepts<filter_category::ip>(p, e);
        case filter_category::time:
            return category_accepts<filter_category::time>(p, e);
        case filter_category::user_agent:
            return category_accepts<filter_category::user_agent>(p, e);
        case filter_category::url:
            return category_accepts<filter_category::url>(p, e);
    }
    return 1;
}

// Whether the record passes as far as the categories order[from] onwards
// decide it, the earlier ones having settled nothing: AND mode needs all
// of them to accept, OR mode one. Requires p.active > 0.
int passes_from(const prepared_filters& p, const log_entry& e, std::size_t from) {
    for (std::size_t k = from; k < p.active; ++k) {
        const int accepted = category_accepts(p, p.order[k], e);
        if (accepted == static_cast<int>(p.or_mode)) return accepted;
    }
    return p.or_mode ? 0 : 1;
}

// Without any filter every record passes.
int entry_passes(const prepared_filters& p, const log_entry& e) {
    return p.active == 0 ? 1 : passes_from(p, e, 0);
}

// Records are read a few places ahead of the one being decided, so that
// their cache lines arrive in time. Kept inline: a call of a function that
// only prefetches may be dropped by the compiler.
constexpr int32_t LOOKAHEAD = 16;        // records between a verdict and its use
constexpr int32_t FIRST_LOOKAHEAD = 64;  // records between asking for first lines and their use

[[gnu::always_inline]] inline void prefetch_lines(const log_entry& e, const line_list& lines) {
    const char* record = reinterpret_cast<const char*>(&e);
    for (std::size_t k = 0; k < lines.count; ++k) __builtin_prefetch(record + lines.offsets[k]);
}

// The first category's verdict on a record: 0 or 1 when it settles the
// record, else OPEN, and the lines of the other categories are asked for.
constexpr int OPEN = 2;

template <filter_category first>
[[gnu::always_inline]] inline int first_verdict(const prepared_filters& p, const log_entry& e) {
    const int accepted = category_accepts<first>(p, e);
    if (p.active == 1 || accepted == static_cast<int>(p.or_mode)) return accepted;
    prefetch_lines(e, p.other_lines);
    return OPEN;
}

// The same decisions as passes_filter for every index of [begin, end), in
// a pipeline: the lines of the first category are asked for FIRST_LOOKAHEAD
// records before a record is decided, its verdict is taken LOOKAHEAD records
// before, and only a record that it leaves open has the lines of the other
// categories asked for. `take(index, passes)` hears every verdict in
// ascending order.
template <filter_category first, class Take>
[[gnu::always_inline]] inline void walk_verdicts(const prepared_filters& p, int32_t begin,
                                                 int32_t end, Take take) {
    const log_entry* const entries = all_entries;
    int verdicts[LOOKAHEAD];  // verdict on record i at i % LOOKAHEAD
    for (int32_t i = begin; i < std::min(end, begin + LOOKAHEAD); ++i) {
        verdicts[i % LOOKAHEAD] = first_verdict<first>(p, entries[i]);
    }
    for (int32_t i = begin; i < end; ++i) {
        if (end - i > FIRST_LOOKAHEAD) prefetch_lines(entries[i + FIRST_LOOKAHEAD], p.first_lines);
        int& verdict = verdicts[i % LOOKAHEAD];
        take(i, verdict == OPEN ? passes_from(p, entries[i], 1) : verdict);
        if (end - i > LOOKAHEAD) verdict = first_verdict<first>(p, entries[i + LOOKAHEAD]);
    }
}

template <filter_category first>
int32_t count_passing(const prepared_filters& p) {
    int32_t passing = 0;
    walk_verdicts<first>(p, 0, total_entries,
                         [&passing](int32_t, int passes) { passing += passes; });
    return passing;
}

template <filter_category first>
int32_t collect_passing(const prepared_filters& p, int32_t begin, int32_t end, int32_t* indices) {
    int32_t found = 0;
    walk_verdicts<first>(p, begin, end, [&](int32_t index, int passes) {
        indices[found] = index;  // kept only when it passes
        found += passes;
    });
    return found;
}

// The pipeline for the category the prepared set tries first. Requires
// p.active > 0.
template <template <filter_category> class Walk, class... Args>
int32_t by_first_category(const prepared_filters& p, Args... args) {
    switch (p.order[0]) {
        case filter_category::status:
            return Walk<filter_category::status>::run(p, args...);
        case filter_category::method:
            return Walk<filter_category::method>::run(p, args...);
        case filter_category::ip:
            return Walk<filter_category::ip>::run(p, args...);
        case filter_category::time:
            return Walk<filter_category::time>::run(p, args...);
        case filter_category::user_agent:
            return Walk<filter_category::user_agent>::run(p, args...);
        case filter_category::url:
            return Walk<filter_category::url>::run(p, args...);
    }
    return 0;
}

template <filter_category first>
struct counting {
    static int32_t run(const prepared_filters& p) { return count_passing<first>(p); }
};

template <filter_category first>
struct collecting {
    static int32_t run(const prepared_filters& p, int32_t begin, int32_t end, int32_t* indices) {
        return collect_passing<first>(p, begin, end, indices);
    }
};

int compare_field(int32_t a, int32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

int compare_times(log_time a, log_time b) {
    const int32_t log_time::*const fields[] = {&log_time::year,   &log_time::month,
                                               &log_time::day,    &log_time::hour,
                                               &log_time::minute, &log_time::second};
    for (const auto field : fields) {
        const int order = compare_field(a.*field, b.*field);
        if (order != 0) return order;
    }
    return 0;
}

int search_in_string(const char* text, const char* pattern) {
    folded_pattern folded;
    fold_pattern(pattern, folded);
    return occurs_in(bounded_text(text), folded) ? 1 : 0;
}

int status_code_matches(int32_t status_code) {
    return status_accepts(current_preparation(), status_code);
}

int method_matches(const char* method) {
    return method_accepts(current_preparation(), bounded_text(method));
}

int ip_address_matches(const char* ip_address) {
    return ip_accepts(current_preparation(), ip_address);
}

int time_matches(log_time time) {
    return time_accepts(current_preparation(), time);
}

int user_agent_matches(const char* user_agent) {
    return user_agent_accepts(current_preparation(), bounded_text(user_agent));
}

int url_matches(const char* url_path) {
    return url_accepts(current_preparation(), bounded_text(url_path));
}

int passes_filter(int32_t index) {
    const prepared_filters& p = current_preparation();
    // Every caller walks the store upwards.
    if (p.active > 0 && total_entries - index > LOOKAHEAD) {
        const log_entry& ahead = all_entries[index + LOOKAHEAD];
        prefetch_lines(ahead, p.first_lines);
        prefetch_lines(ahead, p.other_lines);
    }
    return entry_passes(p, all_entries[index]);
}

int32_t count_filtered_entries() {
    const prepared_filters& p = current_preparation();
    if (p.active == 0) return total_entries;
    return by_first_category<counting>(p);
}

int32_t collect_filtered_entries(int32_t begin, int32_t end, int32_t* indices) {
    const prepared_filters& p = current_preparation();
    begin = std::max(begin, int32_t{0});
    end = std::min(end, total_entries);
    if (begin >= end) return 0;
    if (p.active == 0) {
        for (int32_t i = begin; i < end; ++i) indices[i - begin] = i;
        return end - begin;
    }
    return by_first_category<collecting>(p, begin, end, indices);
}
