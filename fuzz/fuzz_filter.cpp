// The filter evaluation against its plain reference: records with arbitrary
// field bytes (also past their terminators, as a loaded store has them),
// some with a URL path or user agent kept whole beside the store, a
// filter set changed step by step as the dialogs change it, and after every
// step the count and the passing indices of the match sets compared with
// the reference's verdicts. The free-text search is compared on arbitrary texts as
// well.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "filter/filter_set.h"
#include "filter/passing_set.h"
#include "filter/text_search.h"
#include "ingest/log_store.h"
#include "ingest/long_texts.h"
#include "reference_filter.h"

namespace {

constexpr int32_t RECORDS = 3;
constexpr int STEPS = 48;

void require(bool condition) {
    if (!condition) __builtin_trap();
}

template <std::size_t N>
void fill_field(FuzzedDataProvider& in, char (&field)[N]) {
    std::memset(field, 0xa5, N);
    std::vector<uint8_t> bytes =
        in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, N));
    if (!bytes.empty()) std::memcpy(field, bytes.data(), bytes.size());
    field[in.ConsumeIntegralInRange<std::size_t>(0, N - 1)] = '\0';
}

log_time small_time(FuzzedDataProvider& in) {
    auto part = [&in] { return in.ConsumeIntegralInRange<int32_t>(-1, 3); };
    return {part(), part(), part(), part(), part(), part()};
}

// A text longer than `field`, kept beside the store as the parser keeps it:
// no zero byte in it, its first bytes in the field. Returns its number.
template <std::size_t N>
uint32_t keep_long(FuzzedDataProvider& in, char (&field)[N]) {
    std::string text = in.ConsumeRandomLengthString(3 * N);
    for (char& c : text) c = c == '\0' ? 'a' : c;
    while (text.size() < N) text += static_cast<char>('A' + text.size() % 26);
    std::memcpy(field, text.data(), N - 1);
    field[N - 1] = '\0';
    return keep_long_text(text);
}

// Addresses of both families, for records and for the blocks of filters.
constexpr const char* ADDRESSES[] = {"10.0.0.1",    "10.0.0.200",      "192.0.2.7",
                                     "2001:db8::1", "2001:DB8:ffff::", "::ffff:10.0.0.1",
                                     "::",          "255.255.255.255", "fe80::1"};

log_entry make_record(FuzzedDataProvider& in) {
    log_entry e;
    std::memset(&e, 0x5a, sizeof e);
    e.marks = 0;
    fill_field(in, e.ip_address);
    // A real address, the bytes past its terminator left as they were.
    if (in.ConsumeBool()) {
        const char* address = in.PickValueInArray(ADDRESSES);
        std::memcpy(e.ip_address, address, std::strlen(address) + 1);
    }
    fill_field(in, e.method);
    fill_field(in, e.url_path);
    fill_field(in, e.user_agent);
    if (in.ConsumeBool()) {
        e.long_url_path = keep_long(in, e.url_path);
        e.marks |= ENTRY_LONG_URL_PATH;
    }
    if (in.ConsumeBool()) {
        e.long_user_agent = keep_long(in, e.user_agent);
        e.marks |= ENTRY_LONG_USER_AGENT;
    }
    e.status_code = in.ConsumeIntegralInRange<int32_t>(-2, 3);
    e.time = small_time(in);
    return e;
}

template <std::size_t N>
void fill_pattern(FuzzedDataProvider& in, char (&pattern)[N]) {
    std::string text = in.ConsumeRandomLengthString(N - 1);
    std::memcpy(pattern, text.c_str(), text.size() + 1);
}

// Appends a filter of a text category whose value the input chooses.
template <class Filter, std::size_t N>
void append_text_filter(FuzzedDataProvider& in, int32_t exclude, char (Filter::*text)[N]) {
    Filter f{};
    fill_pattern(in, f.*text);
    f.is_exclude = exclude;
    append_filter(f);
}

void change_filters(FuzzedDataProvider& in) {
    int32_t exclude = in.ConsumeBool() ? 1 : 0;
    switch (in.ConsumeIntegralInRange(0, 8)) {
        case 0:
            append_filter(status_filter{in.ConsumeIntegralInRange<int32_t>(-2, 3), exclude});
            break;
        case 1:
            append_text_filter(in, exclude, &method_filter::pattern);
            break;
        case 2:
            if (in.ConsumeBool()) {
                append_text_filter(in, exclude, &ip_filter::ip_address);
            } else {
                // A block of one of the addresses, any prefix, valid or not.
                ip_filter f{};
                std::snprintf(f.ip_address, sizeof f.ip_address, "%s/%d",
                              in.PickValueInArray(ADDRESSES), in.ConsumeIntegralInRange(-1, 130));
                f.is_exclude = exclude;
                append_filter(f);
            }
            break;
        case 3:
            append_filter(time_filter{small_time(in), small_time(in), exclude});
            break;
        case 4:
            append_text_filter(in, exclude, &user_agent_filter::pattern);
            break;
        case 5:
            append_text_filter(in, exclude, &url_filter::pattern);
            break;
        case 6: {
            auto category = static_cast<filter_category>(in.ConsumeIntegralInRange(0, 5));
            int32_t count = filter_count(category);
            if (count > 0)
                remove_filter_at(category, in.ConsumeIntegralInRange<int32_t>(0, count - 1));
            break;
        }
        case 7:
            set_filter_mode(
                in.PickValueInArray({FILTER_MODE_AND, FILTER_MODE_OR, FILTER_MODE_CATEGORY}));
            break;
        default:
            reset_filters();
            break;
    }
}

// The count and the passing indices taken from the match sets against the
// reference's verdict on each record.
void compare_verdicts() {
    int32_t passing = 0;
    int32_t expected_indices[RECORDS];
    for (int32_t i = 0; i < total_entries; ++i) {
        if (reference::passes(all_entries[i])) expected_indices[passing++] = i;
    }
    require(count_filtered_entries() == passing);
    int32_t indices[RECORDS];
    require(collect_filtered_entries(0, total_entries, indices) == passing);
    for (int32_t k = 0; k < passing; ++k) require(indices[k] == expected_indices[k]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    std::string text = in.ConsumeRandomLengthString(3000);
    std::string pattern = in.ConsumeRandomLengthString(1200);
    require(search_in_string(text.c_str(), pattern.c_str()) ==
            (reference::found(text.c_str(), pattern.c_str()) ? 1 : 0));

    std::vector<log_entry> store;
    for (int32_t i = 0; i < RECORDS; ++i) store.push_back(make_record(in));
    all_entries = store.data();
    max_entries = RECORDS;
    total_entries = RECORDS;
    reset_filters();
    compare_verdicts();
    for (int step = 0; step < STEPS && in.remaining_bytes() > 0; ++step) {
        change_filters(in);
        compare_verdicts();
    }
    reset_filters();
    release_long_texts();
    all_entries = nullptr;
    max_entries = 0;
    total_entries = 0;
    return 0;
}
