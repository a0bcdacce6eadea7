// The passing set combined from the match sets against the per-record
// evaluation, after every step of sequences of changes as the dialogs make
// them; the store changing under the sets; and a set that finds no memory.
#include "filter/match_sets.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "fault_support.h"
#include "filter/filter_set.h"
#include "filter/passing_set.h"
#include "filter_builders.h"
#include "ingest/log_store.h"
#include "ingest/long_texts.h"
#include "reference_filter.h"
#include "store/worker_threads.h"
#include "test_support.h"

namespace {

using match_sets_test = veldrask_test;

constexpr int32_t STATUSES[] = {200, 404, 500, 301, 403};
constexpr const char* METHODS[] = {"GET", "POST", "HEAD", "PUT", "ATYPICAL"};
constexpr const char* ADDRESSES[] = {"10.0.0.1",     "10.0.0.10",       "192.0.2.7",
                                     "2001:db8::1",  "2001:DB8::1",     "10.0.0.2",
                                     "198.51.100.3", "::ffff:10.0.0.1", "unknown"};
constexpr const char* AGENTS[] = {"Mozilla/5.0",     "Googlebot/2.1",
                                  "curl/8.0",        "Mozilla/5.0 (compatible; Bot)",
                                  "python-requests", "UptimeRobot/2.0"};
constexpr const char* PATHS[] = {"/index.html", "/wp-login.php", "/admin/",     "/.env",
                                 "/api?id=7",   "/static/a.js",  "/admin/x.php"};

// Record `i` of a store whose fields run through their values with periods
// that share no factor, so that the kinds combine in every way.
log_entry varied_record(int32_t i) {
    log_entry entry = blank_entry();
    entry.status_code = STATUSES[i % std::size(STATUSES)];
    put_text(entry.method, METHODS[(i * 3 + 1) % std::size(METHODS)]);
    put_text(entry.ip_address, ADDRESSES[i % std::size(ADDRESSES)]);
    entry.time = {1 + i % 4, 5, 2023, (i / 4) % 24, 30, 0};
    put_text(entry.user_agent, AGENTS[(i / 2) % std::size(AGENTS)]);
    put_text(entry.url_path, PATHS[(i / 3) % std::size(PATHS)]);
    return entry;
}

// Record `i` with its URL path and user agent behind long padding, so that
// the values the filters look for lie beyond the fields, in the whole texts
// kept beside the store.
log_entry long_text_record(int32_t i) {
    const log_entry plain = varied_record(i);
    char time[32];
    std::snprintf(time, sizeof time, "[%02d/May/2023:%02d:30:00 +0000]", plain.time.day,
                  plain.time.hour);
    const std::string line = std::string(plain.ip_address) + " - - " + time + " \"" + plain.method +
                             " /" + std::string(1500, 'x') + plain.url_path + " HTTP/1.1\" " +
                             std::to_string(plain.status_code) + " 5 \"-\" \"" +
                             std::string(400, 'y') + plain.user_agent + "\"\n";
    return parsed_entry(line);
}

// Every seventeenth record has long texts.
std::vector<log_entry> varied_records(int32_t count) {
    std::vector<log_entry> records;
    for (int32_t i = 0; i < count; ++i) {
        records.push_back(i % 17 == 5 ? long_text_record(i) : varied_record(i));
    }
    return records;
}

// Not a whole number of words, so the last word is partly used.
constexpr int32_t RECORDS = 299;

// Three values of each kind of filter, for the steps below.
constexpr const char* METHOD_PATTERNS[] = {"GET", "t", "head"};
constexpr const char* AGENT_PATTERNS[] = {"mozilla", "bot", "CURL"};
constexpr const char* PATH_PATTERNS[] = {".php", "/admin", "/"};
// Blocks beside the addresses of ADDRESSES: a v4 block with host bits set,
// a v6 block, and one that holds every IPv4 address.
constexpr const char* BLOCKS[] = {"10.0.0.7/28", "2001:db8::/32", "0.0.0.0/0"};
constexpr log_time MAY_1 = {1, 5, 2023, 0, 0, 0};
constexpr log_time MAY_2_NOON = {2, 5, 2023, 11, 30, 0};
constexpr log_time MAY_3 = {3, 5, 2023, 0, 0, 0};
constexpr log_time MAY_3_END = {3, 5, 2023, 23, 59, 59};

// Adds the filter of `category` with value `value` (0 to 2) of its kind.
void add_value_filter(filter_category category, int value, int32_t is_exclude) {
    switch (category) {
        case filter_category::status:
            append_filter(status_filter{STATUSES[value], is_exclude});
            break;
        case filter_category::method:
            append_filter(method_rule(METHOD_PATTERNS[value], is_exclude));
            break;
        case filter_category::ip:
            // Values 3 to 5 are the blocks.
            append_filter(
                ip_rule(value < 3 ? ADDRESSES[value * 3] : BLOCKS[value - 3], is_exclude));
            break;
        case filter_category::time: {
            // The last is reversed and holds no instant.
            const time_filter ranges[] = {{MAY_1, MAY_2_NOON, is_exclude},
                                          {MAY_3, MAY_3_END, is_exclude},
                                          {MAY_3_END, MAY_3, is_exclude}};
            append_filter(ranges[value]);
            break;
        }
        case filter_category::user_agent:
            append_filter(user_agent_rule(AGENT_PATTERNS[value], is_exclude));
            break;
        case filter_category::url:
            append_filter(url_rule(PATH_PATTERNS[value], is_exclude));
            break;
    }
}

enum class change { add, remove, and_mode, or_mode, category_mode, reset };

// One change; `value` is the value of an added filter or the position of a
// removed one.
struct step {
    change what;
    filter_category category;
    int value;
    int32_t is_exclude;
};

step add(filter_category category, int value, int32_t is_exclude) {
    return {change::add, category, value, is_exclude};
}
step remove(filter_category category, int position) {
    return {change::remove, category, position, 0};
}
constexpr step AND_MODE = {change::and_mode, filter_category::status, 0, 0};
constexpr step OR_MODE = {change::or_mode, filter_category::status, 0, 0};
constexpr step CATEGORY_MODE = {change::category_mode, filter_category::status, 0, 0};
constexpr step RESET = {change::reset, filter_category::status, 0, 0};

void apply(const step& s) {
    switch (s.what) {
        case change::add:
            add_value_filter(s.category, s.value, s.is_exclude);
            break;
        case change::remove:
            remove_filter_at(s.category, s.value);
            break;
        case change::and_mode:
            set_filter_mode(FILTER_MODE_AND);
            break;
        case change::or_mode:
            set_filter_mode(FILTER_MODE_OR);
            break;
        case change::category_mode:
            set_filter_mode(FILTER_MODE_CATEGORY);
            break;
        case change::reset:
            reset_filters();
            break;
    }
}

// The combined set, its count and the per-record evaluation agree on every
// record of the store.
void expect_passing_set_agrees() {
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < total_entries; ++i) {
        if (reference::passes(all_entries[i])) expected.push_back(i);
    }
    std::vector<int32_t> collected(static_cast<std::size_t>(total_entries));
    collected.resize(
        static_cast<std::size_t>(collect_filtered_entries(0, total_entries, collected.data())));
    EXPECT_EQ(collected, expected);
    EXPECT_EQ(count_filtered_entries(), static_cast<int32_t>(expected.size()));
}

void run_sequence(const std::vector<step>& steps) {
    reset_filters();
    expect_passing_set_agrees();
    for (std::size_t k = 0; k < steps.size(); ++k) {
        SCOPED_TRACE("after step " + std::to_string(k + 1));
        apply(steps[k]);
        expect_passing_set_agrees();
    }
    SCOPED_TRACE("all filters decided again in one walk");
    refresh_match_sets();
    expect_passing_set_agrees();
}

using C = filter_category;

struct sequence {
    const char* why;
    std::vector<step> steps;
};

const sequence SEQUENCES[] = {
    {"AND: an inclusion and an exclusion of every kind, one by one",
     {add(C::status, 1, INCLUDE), add(C::method, 0, EXCLUDE), add(C::ip, 1, EXCLUDE),
      add(C::time, 0, INCLUDE), add(C::user_agent, 1, EXCLUDE), add(C::url, 2, INCLUDE),
      add(C::status, 2, EXCLUDE), add(C::method, 1, INCLUDE), add(C::ip, 0, INCLUDE),
      add(C::time, 1, EXCLUDE), add(C::user_agent, 0, INCLUDE), add(C::url, 0, EXCLUDE)}},
    {"OR: exclusions in several categories fail a record whatever its inclusions",
     {OR_MODE, add(C::status, 1, INCLUDE), add(C::user_agent, 1, EXCLUDE), add(C::ip, 0, EXCLUDE),
      add(C::url, 0, INCLUDE), add(C::time, 1, EXCLUDE), add(C::method, 2, INCLUDE)}},
    {"exclusions only, in both modes",
     {add(C::user_agent, 1, EXCLUDE), add(C::time, 0, EXCLUDE), OR_MODE, add(C::status, 2, EXCLUDE),
      AND_MODE, add(C::url, 1, EXCLUDE), OR_MODE}},
    {"inclusions only: several of one category, then of others, mode switched twice",
     {add(C::user_agent, 0, INCLUDE), add(C::user_agent, 1, INCLUDE), OR_MODE,
      add(C::status, 0, INCLUDE), add(C::method, 0, INCLUDE), AND_MODE, OR_MODE}},
    {"the same value as inclusion and exclusion: the exclusion wins",
     {add(C::ip, 1, INCLUDE), add(C::ip, 1, EXCLUDE), OR_MODE, add(C::status, 0, INCLUDE),
      AND_MODE}},
    {"reversed time ranges: an inclusion holds nothing, an exclusion rejects nothing",
     {add(C::time, 2, EXCLUDE), OR_MODE, add(C::time, 2, INCLUDE), add(C::time, 0, INCLUDE),
      AND_MODE}},
    {"reset in the middle, and filters again after it",
     {OR_MODE, add(C::status, 1, INCLUDE), add(C::url, 1, EXCLUDE), RESET, add(C::url, 1, INCLUDE),
      add(C::method, 1, EXCLUDE), OR_MODE, RESET, RESET}},
    {"a category emptied by deletions while the others keep theirs",
     {add(C::url, 0, INCLUDE), add(C::url, 1, EXCLUDE), add(C::status, 1, EXCLUDE),
      add(C::user_agent, 0, INCLUDE), remove(C::url, 1), OR_MODE, remove(C::url, 0),
      add(C::url, 2, EXCLUDE), remove(C::status, 0), remove(C::user_agent, 0), remove(C::url, 0)}},
    {"KATEGORIE: two addresses in a time window, then exclusions in other categories",
     {CATEGORY_MODE, add(C::ip, 0, INCLUDE), add(C::ip, 1, INCLUDE), add(C::time, 0, INCLUDE),
      add(C::time, 1, INCLUDE), add(C::status, 2, EXCLUDE), add(C::url, 1, EXCLUDE),
      add(C::user_agent, 1, INCLUDE)}},
    {"KATEGORIE: exclusions only, then a category emptied and one left with exclusions",
     {CATEGORY_MODE, add(C::method, 1, EXCLUDE), add(C::user_agent, 2, EXCLUDE),
      add(C::status, 0, INCLUDE), add(C::status, 1, INCLUDE), add(C::status, 1, EXCLUDE),
      remove(C::status, 0), remove(C::status, 0), add(C::url, 2, INCLUDE), remove(C::status, 0)}},
    {"KATEGORIE against the other modes on the same filters, and reset back to AND",
     {add(C::status, 0, INCLUDE), add(C::status, 1, INCLUDE), add(C::method, 0, INCLUDE),
      add(C::method, 2, INCLUDE), add(C::time, 2, INCLUDE), CATEGORY_MODE, OR_MODE, CATEGORY_MODE,
      remove(C::time, 0), AND_MODE, CATEGORY_MODE, RESET, add(C::url, 0, INCLUDE)}},
    {"blocks beside exact addresses, in every mode",
     {add(C::ip, 3, INCLUDE), add(C::ip, 4, INCLUDE), add(C::ip, 0, EXCLUDE), OR_MODE,
      add(C::status, 1, INCLUDE), CATEGORY_MODE, add(C::ip, 5, EXCLUDE), AND_MODE, remove(C::ip, 0),
      CATEGORY_MODE, remove(C::ip, 2), add(C::ip, 5, INCLUDE)}},
};

TEST_F(match_sets_test, passing_set_agrees_with_each_record_after_every_step) {
    install_entries(varied_records(RECORDS));
    ASSERT_GT(full_url_path(all_entries[5]).size(), 1500u) << "a record with long texts";
    ASSERT_GT(full_user_agent(all_entries[5]).size(), 400u);
    for (const sequence& s : SEQUENCES) {
        SCOPED_TRACE(s.why);
        run_sequence(s.steps);
    }
}

// A deletion at every position of a category of four filters, in both
// modes, with a filter of another category beside them: each later set
// must move with its filter.
TEST_F(match_sets_test, deletion_in_every_position_moves_the_later_sets) {
    install_entries(varied_records(RECORDS));
    const C categories[] = {C::status, C::method, C::ip, C::time, C::user_agent, C::url};
    for (const C category : categories) {
        const C other = category == C::user_agent ? C::status : C::user_agent;
        for (const step mode : {AND_MODE, OR_MODE, CATEGORY_MODE}) {
            for (int position = 0; position < 4; ++position) {
                SCOPED_TRACE("category " + std::to_string(static_cast<int>(category)) +
                             (mode.what == change::or_mode         ? ", OR"
                              : mode.what == change::category_mode ? ", KATEGORIE"
                                                                   : ", AND") +
                             ", deletion at " + std::to_string(position));
                run_sequence({mode, add(other, 1, EXCLUDE), add(category, 0, INCLUDE),
                              add(category, 1, EXCLUDE), add(category, 2, INCLUDE),
                              add(category, 1, INCLUDE), remove(category, position),
                              remove(category, std::min(position, 2)), remove(category, 0)});
            }
        }
    }
}

// The sets are combined a block of words at a time; a store of more than
// two blocks has whole blocks and a partial one.
TEST_F(match_sets_test, passing_set_agrees_over_several_blocks_of_words) {
    install_entries(varied_records(2 * 32768 + 77));
    run_sequence({add(C::status, 1, INCLUDE), add(C::user_agent, 1, EXCLUDE), OR_MODE,
                  add(C::url, 0, INCLUDE), remove(C::status, 0), AND_MODE, add(C::url, 1, INCLUDE),
                  CATEGORY_MODE});
}

// New filters decided on several threads, each over its range of words,
// give the sets one thread gives: ranges that end inside a block of the
// combination, and the last word partly used.
TEST_F(match_sets_test, sets_decided_on_several_threads_agree) {
    install_entries(varied_records(2 * 32768 + 77));
    for (const unsigned threads : {2u, 3u, 4u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        set_worker_threads(threads);
        run_sequence({add(C::status, 1, INCLUDE), add(C::user_agent, 1, EXCLUDE),
                      add(C::ip, 0, EXCLUDE), OR_MODE, add(C::url, 0, INCLUDE),
                      add(C::time, 0, INCLUDE), add(C::method, 1, EXCLUDE)});
    }
    set_worker_threads(0);
}

TEST_F(match_sets_test, the_sets_follow_the_store) {
    install_entries(varied_records(RECORDS));
    set_filter_mode(FILTER_MODE_OR);
    add_value_filter(C::status, 1, INCLUDE);
    add_value_filter(C::user_agent, 1, EXCLUDE);
    {
        SCOPED_TRACE("fewer records: noticed by itself");
        total_entries = 100;
        expect_passing_set_agrees();
        total_entries = RECORDS;
        expect_passing_set_agrees();
    }
    {
        SCOPED_TRACE("records replaced in place, then the sets refreshed");
        for (int32_t i = 0; i < total_entries; ++i) all_entries[i] = varied_record(i + 1);
        refresh_match_sets();
        expect_passing_set_agrees();
    }
    {
        SCOPED_TRACE("an empty store");
        total_entries = 0;
        EXPECT_EQ(count_filtered_entries(), 0);
        total_entries = RECORDS;
    }
}

// Without memory for a match set the filter is not added and the result
// stays as it was: for the first filter (the combined set has no room yet)
// and for a later one.
TEST_F(match_sets_test, a_filter_without_memory_for_its_set_changes_nothing) {
    install_entries(varied_records(RECORDS));
    for (const int before : {0, 1}) {
        SCOPED_TRACE(std::to_string(before) + " filters before");
        reset_filters();
        if (before == 1) add_value_filter(C::status, 1, INCLUDE);
        const int32_t passing = count_filtered_entries();
        {
            failing_allocations none;
            EXPECT_THROW(add_filter(user_agent_rule("bot", EXCLUDE)), std::bad_alloc);
        }
        EXPECT_EQ(filter_count(C::user_agent), 0);
        EXPECT_EQ(total_filter_count(), before);
        EXPECT_EQ(count_filtered_entries(), passing);
        expect_passing_set_agrees();
    }
}

// Sets that cannot grow with the store are decided again at the next use.
TEST_F(match_sets_test, a_store_grown_without_memory_is_decided_at_the_next_count) {
    install_entries(varied_records(2000));
    total_entries = 100;
    add_value_filter(C::status, 1, INCLUDE);
    add_value_filter(C::url, 1, EXCLUDE);
    total_entries = 2000;
    {
        failing_allocations none;
        EXPECT_THROW(count_filtered_entries(), std::bad_alloc);
    }
    expect_passing_set_agrees();
}

}  // namespace
