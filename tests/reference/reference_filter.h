#ifndef VELDRASK_TESTS_REFERENCE_REFERENCE_FILTER_H
#define VELDRASK_TESTS_REFERENCE_REFERENCE_FILTER_H

// The filter evaluation written the plain way, straight from its rules and
// with no preparation or shortcuts, to hold the real one against. The URL
// path and the user agent are taken whole through their accessors.
#include <arpa/inet.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "filter/filter_set.h"
#include "ingest/log_entry.h"
#include "ingest/long_texts.h"

namespace reference {

// `text` with A-Z folded.
inline std::string folded(std::string_view text) {
    std::string out;
    for (char c : text) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    return out;
}

// Whether the whole pattern occurs in the whole text, letters folded.
inline bool found(std::string_view text, const char* pattern) {
    return folded(text).find(folded(pattern)) != std::string::npos;
}

// A record's text field up to its terminator.
template <std::size_t N>
std::string_view field(const char (&text)[N]) {
    return {text, strnlen(text, N)};
}

// The 4 or 16 bytes of an address in its usual textual form (a ':' makes
// it IPv6), or nothing.
inline std::string address_bytes(const std::string& text) {
    unsigned char bytes[16];
    const bool v6 = text.find(':') != std::string::npos;
    if (inet_pton(v6 ? AF_INET6 : AF_INET, text.c_str(), bytes) != 1) return "";
    return std::string(reinterpret_cast<const char*>(bytes), v6 ? 16 : 4);
}

// An IP filter's value: with exactly one '/', a block "ADDRESS/PREFIX" that
// holds the addresses of its family whose first PREFIX bits are its own
// (a value that is no such block holds nothing); else the address itself.
inline bool address_matches(std::string_view address, const char* value) {
    const std::string text(value);
    if (std::count(text.begin(), text.end(), '/') != 1) return address == text;
    const std::size_t slash = text.find('/');
    const std::string network = address_bytes(text.substr(0, slash));
    const std::string digits = text.substr(slash + 1);
    if (network.empty() || digits.empty()) return false;
    std::size_t prefix = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return false;
        prefix = std::min<std::size_t>(prefix * 10 + static_cast<std::size_t>(c - '0'), 1000);
    }
    if (prefix > network.size() * 8) return false;
    const std::string record = address_bytes(std::string(address));
    if (record.size() != network.size()) return false;
    for (std::size_t bit = 0; bit < prefix; ++bit) {
        const int shift = 7 - static_cast<int>(bit % 8);
        if (((record[bit / 8] >> shift) & 1) != ((network[bit / 8] >> shift) & 1)) return false;
    }
    return true;
}

inline int compare(const log_time& a, const log_time& b) {
    const int32_t left[] = {a.year, a.month, a.day, a.hour, a.minute, a.second};
    const int32_t right[] = {b.year, b.month, b.day, b.hour, b.minute, b.second};
    for (int k = 0; k < 6; ++k) {
        if (left[k] != right[k]) return left[k] < right[k] ? -1 : 1;
    }
    return 0;
}

// What the filters of one category find in a record: whether an exclusion
// matches, how many inclusions it holds and how many of them match.
struct judgement {
    bool excluded = false;
    int32_t inclusions = 0;
    int32_t hits = 0;
};

template <class Filter, class Matches>
judgement judge(const Filter* list, int32_t count, Matches matches) {
    judgement j;
    for (int32_t k = 0; k < count; ++k) {
        if (list[k].is_exclude == 1) {
            j.excluded = j.excluded || matches(list[k]);
        } else if (list[k].is_exclude == 0) {
            ++j.inclusions;
            if (matches(list[k])) ++j.hits;
        }
    }
    return j;
}

// AND mode: in every category no exclusion matches and every inclusion
// does. OR mode: no exclusion of any category matches, and when any
// category holds inclusions, one of them matches. KATEGORIE mode: no
// exclusion matches, and every category that holds inclusions has one that
// matches.
inline bool passes(const log_entry& e) {
    const filter_set& f = filters;
    const judgement judged[] = {
        judge(f.status_filters, f.status_count,
              [&](const status_filter& s) { return s.code == e.status_code; }),
        judge(f.method_filters, f.method_count,
              [&](const method_filter& m) { return found(field(e.method), m.pattern); }),
        judge(
            f.ip_filters, f.ip_count,
            [&](const ip_filter& i) { return address_matches(field(e.ip_address), i.ip_address); }),
        judge(f.time_filters, f.time_count,
              [&](const time_filter& t) {
                  return compare(t.start, e.time) <= 0 && compare(e.time, t.end) <= 0;
              }),
        judge(f.user_agent_filters, f.user_agent_count,
              [&](const user_agent_filter& u) { return found(full_user_agent(e), u.pattern); }),
        judge(f.url_filters, f.url_count,
              [&](const url_filter& u) { return found(full_url_path(e), u.pattern); }),
    };
    if (f.mode == FILTER_MODE_AND) {
        for (const judgement& j : judged) {
            if (j.excluded || j.hits != j.inclusions) return false;
        }
        return true;
    }
    if (f.mode == FILTER_MODE_CATEGORY) {
        for (const judgement& j : judged) {
            if (j.excluded || (j.inclusions > 0 && j.hits == 0)) return false;
        }
        return true;
    }
    int32_t inclusions = 0, hits = 0;
    for (const judgement& j : judged) {
        if (j.excluded) return false;
        inclusions += j.inclusions;
        hits += j.hits;
    }
    return inclusions == 0 || hits > 0;
}

}  // namespace reference

#endif
