/*
 * Tests which log records pass a filter set, in AND and in OR mode, and whether the production
 * count and bulk walks agree on it. Each test fills the shared store through install_entries, then
 * edits the one global filter set, so filters pile up until reset_filters is called. Expected
 * results are ascending lists of record indices. passing_records gets such a list by asking
 * reference::passes about each record; the tables hold it against hand-written lists, and the last
 * test uses it as the yardstick for collect_filtered_entries and for_each_passing_entry.
 */
#include "filter/passing_set.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "filter/filter_set.h"
#include "filter/passing_entries.h"
#include "filter_builders.h"
#include "ingest/log_store.h"
#include "reference_filter.h"
#include "test_support.h"

namespace {

using passing_set_test = veldrask_test;

// Starts from blank_entry and sets just the six fields that the filters in these tests look at.
// The last two parameters are both strings, so swapping user agent and URL would still compile and
// quietly change what the rows select.
log_entry record(int32_t status, const char* method, const char* ip, log_time time,
                 const std::string& user_agent, const std::string& url) {
    log_entry entry = blank_entry();
    entry.status_code = status;
    put_text(entry.method, method);
    put_text(entry.ip_address, ip);
    entry.time = time;
    put_text(entry.user_agent, user_agent);
    put_text(entry.url_path, url);
    return entry;
}

// 255 bytes of mixed case, found in record 4's URL right after its slash
// and followed there by 45 'Z'.
std::string pattern_255() {
    std::string text;
    // Because 26 is even, a letter has the same case each time it comes round: k = 0 gives 'A', k
    // = 1 'b', k = 25 'z', and k = 26 'A' again. The last byte, k = 254, is 'U', since 254 % 26 is
    // 20.
    for (int k = 0; k < 255; ++k) text += static_cast<char>((k % 2 ? 'a' : 'A') + k % 26);
    return text;
}

// Six records that the evaluation table selects from; the comments name
// what each row relies on.
std::vector<log_entry> sample_records() {
    // The position in this list is the index that the tables expect, so a new record belongs at
    // the end, and the rows then need checking again. Record 5's user agent holds the UTF-8 bytes
    // C3 A4. The upper-case umlaut is C3 84, which differs only in bit 0x20, so case folding that
    // touched bytes outside ASCII would make the two match.
    return {
        record(200, "GET", "10.0.0.1", {1, 5, 2023, 0, 0, 0}, "Mozilla/5.0", "/index.html"),
        record(404, "HEAD", "10.0.0.10", {1, 5, 2023, 23, 59, 59}, "Googlebot/2.1", "/missing"),
        record(200, "POST", "2001:DB8::1", {2, 5, 2023, 0, 0, 0}, "Mozilla/5.0 (compatible; ROBOT)",
               "/api/login"),
        // "/deep" begins at byte 508 and reaches past byte 511.
        record(404, "PUT", "2001:db8::1", {30, 4, 2023, 23, 59, 59},
               "Mozilla/5.0 (compatible; Bot)", "/" + std::string(507, 'x') + "/deep/path"),
        record(500, "GET", "192.168.1.7", {1, 1, 2024, 0, 0, 0}, "curl/8.0",
               "/" + pattern_255() + std::string(45, 'Z') + "-tail"),
        record(404, "GET", "10.0.0.2", {12, 12, 2023, 8, 0, 0}, "Mozilla/5.0 K\xC3\xA4ufer",
               "/shop"),
    };
}

// Has to list the index of each record in sample_records; a record added there needs its index
// here too.
const std::vector<int> EVERY_RECORD = {0, 1, 2, 3, 4, 5};

// Walks the store from the front, so the result is ascending. The vector comparisons rely on that
// order, and so does the binary search in the bulk test.
std::vector<int> passing_records() {
    std::vector<int> passing;
    for (int32_t i = 0; i < total_entries; ++i) {
        if (reference::passes(all_entries[i])) passing.push_back(i);
    }
    return passing;
}

// The fields run day, month, year, hour, minute, second. Records 0 and 1 lie exactly on these two
// ends, record 3 one second before the start and record 2 one second after the end, so a bound
// that is off by one second changes a row's result.
const log_time MAY_1_START = {1, 5, 2023, 0, 0, 0};
const log_time MAY_1_END = {1, 5, 2023, 23, 59, 59};

TEST_F(passing_set_test, the_passing_set_selects_as_the_mode_and_the_filters_say) {
    install_entries(sample_records());
    // 255 + 45 = 300 bytes, the same run that follows the slash in record 4's URL. The two
    // variants differ from it in one byte each, index 254 and index 299, so a comparison that
    // stopped before that byte would still find record 4.
    const std::string long_pattern = pattern_255() + std::string(45, 'Z');
    std::string changed_pattern = long_pattern;
    changed_pattern[254] = '#';
    std::string changed_last = long_pattern;
    changed_last.back() = 'Y';
    struct row {
        const char* why;
        int32_t mode;
        // Runs only when the loop calls it, after the reset, so building the table leaves the
        // filter set alone. The rows that capture by reference use the pattern strings above,
        // which must outlive the loop.
        std::function<void()> add;
        std::vector<int> passing;
    };
    const row rows[] = {
        {"no filter, AND: every record", FILTER_MODE_AND, [] {}, EVERY_RECORD},
        {"no filter, OR: every record", FILTER_MODE_OR, [] {}, EVERY_RECORD},
        {"inclusions 404 and 500, AND: no status equals both",
         FILTER_MODE_AND,
         [] {
             append_filter(status_filter{404, INCLUDE});
             append_filter(status_filter{500, INCLUDE});
         },
         {}},
        {"inclusions 404 and 500, OR: either status",
         FILTER_MODE_OR,
         [] {
             append_filter(status_filter{404, INCLUDE});
             append_filter(status_filter{500, INCLUDE});
         },
         {1, 3, 4, 5}},
        {"exclusion bot rejects Googlebot, ROBOT and Bot",
         FILTER_MODE_AND,
         [] { append_filter(user_agent_rule("bot", EXCLUDE)); },
         {0, 4, 5}},
        {"OR: exclusion bot rejects the bots with 404 too, inclusion 404 keeps the rest of them",
         FILTER_MODE_OR,
         [] {
             // The exclusion rejects records 1, 2 and 3, which leaves 0, 4 and 5. Of these only 5
             // has status 404; in OR mode an inclusion cannot bring back what an exclusion
             // rejected.
             append_filter(user_agent_rule("bot", EXCLUDE));
             append_filter(status_filter{404, INCLUDE});
         },
         {5}},
        {"OR: exclusions only, in one category: every record none of them matches",
         FILTER_MODE_OR,
         [] { append_filter(user_agent_rule("bot", EXCLUDE)); },
         {0, 4, 5}},
        {"OR: exclusions only, in two categories: a match in either rejects",
         FILTER_MODE_OR,
         [] {
             // With no inclusion in the set, a record passes unless an exclusion matches it. "bot"
             // takes out 1, 2 and 3, status 500 takes out 4, and 0 and 5 remain.
             append_filter(user_agent_rule("bot", EXCLUDE));
             append_filter(status_filter{500, EXCLUDE});
         },
         {0, 5}},
        {"OR: an inclusion of any category lets in, an exclusion of any other keeps out",
         FILTER_MODE_OR,
         [] {
             // Status 404 lets in 1, 3 and 5, GET lets in 0, 4 and 5. From that union the
             // exclusion removes 1 and 3, which leaves 0, 4 and 5.
             append_filter(status_filter{404, INCLUDE});
             append_filter(method_rule("GET", INCLUDE));
             append_filter(user_agent_rule("bot", EXCLUDE));
         },
         {0, 4, 5}},
        {"OR: exclusion and inclusion in one category, inclusion in another",
         FILTER_MODE_OR,
         [] {
             // "curl" lets in record 4 and status 404 lets in 1, 3 and 5; "bot" then removes 1 and
             // 3. An exclusion thus works on records let in by another category as well as by its
             // own.
             append_filter(user_agent_rule("curl", INCLUDE));
             append_filter(user_agent_rule("bot", EXCLUDE));
             append_filter(status_filter{404, INCLUDE});
         },
         {4, 5}},
        {"OR: a time-range exclusion rejects a 404 inside the range",
         FILTER_MODE_OR,
         [] {
             // The 404 records are 1, 3 and 5. Record 1 lies on the last second of the range,
             // which still counts as inside, so it is rejected.
             append_filter(time_filter{MAY_1_START, MAY_1_END, EXCLUDE});
             append_filter(status_filter{404, INCLUDE});
         },
         {3, 5}},
        {"OR: a time-range exclusion alone keeps every record outside the range",
         FILTER_MODE_OR,
         [] {
             append_filter(time_filter{MAY_1_START, MAY_1_END, EXCLUDE});
         },
         {2, 3, 4, 5}},
        {"OR: a reversed range as exclusion rejects nothing beside an inclusion",
         FILTER_MODE_OR,
         [] {
             // No time is both after the later end and before the earlier one, so the exclusion
             // matches nothing and the inclusion alone decides: record 4.
             append_filter(time_filter{MAY_1_END, MAY_1_START, EXCLUDE});
             append_filter(status_filter{500, INCLUDE});
         },
         {4}},
        {"OR: no inclusion matches, no exclusion matches: the record fails",
         FILTER_MODE_OR,
         [] {
             // Once a set holds an inclusion, escaping the exclusions is not enough in OR mode.
             // Without the 301 filter all six records would pass here, as no record has the
             // address 10.9.9.9.
             append_filter(status_filter{301, INCLUDE});
             append_filter(ip_rule("10.9.9.9", EXCLUDE));
         },
         {}},
        {"AND: the same two filters keep only 404 without bot",
         FILTER_MODE_AND,
         [] {
             append_filter(user_agent_rule("bot", EXCLUDE));
             append_filter(status_filter{404, INCLUDE});
         },
         {5}},
        {"OR: the exclusion of an address wins over its inclusion listed first",
         FILTER_MODE_OR,
         [] {
             // Only record 0 has this address. The other five fail for want of a matching
             // inclusion, and record 0 is rejected by the exclusion although the inclusion was
             // appended first.
             append_filter(ip_rule("10.0.0.1", INCLUDE));
             append_filter(ip_rule("10.0.0.1", EXCLUDE));
         },
         {}},
        {"AND: two inclusions of one category must both match",
         FILTER_MODE_AND,
         [] {
             // "mozilla" matches 0, 2, 3 and 5, "compatible" matches 2 and 3. AND keeps what the
             // two lists share, even within a single category.
             append_filter(user_agent_rule("mozilla", INCLUDE));
             append_filter(user_agent_rule("compatible", INCLUDE));
         },
         {2, 3}},
        {"OR: two inclusions of one category, either matches",
         FILTER_MODE_OR,
         [] {
             append_filter(user_agent_rule("mozilla", INCLUDE));
             append_filter(user_agent_rule("compatible", INCLUDE));
         },
         {0, 2, 3, 5}},
        {"AND across categories: status 404 and method GET",
         FILTER_MODE_AND,
         [] {
             append_filter(status_filter{404, INCLUDE});
             append_filter(method_rule("GET", INCLUDE));
         },
         {5}},
        {"OR across categories: status 500 or method HEAD",
         FILTER_MODE_OR,
         [] {
             append_filter(status_filter{500, INCLUDE});
             append_filter(method_rule("HEAD", INCLUDE));
         },
         {1, 4}},
        {"the address is compared whole: 10.0.0.1 is not 10.0.0.10",
         FILTER_MODE_AND,
         [] { append_filter(ip_rule("10.0.0.1", INCLUDE)); },
         {0}},
        {"an address prefix matches no address",
         FILTER_MODE_AND,
         [] { append_filter(ip_rule("10.0.0", INCLUDE)); },
         {}},
        {"the address keeps its case: upper-case hex",
         FILTER_MODE_AND,
         [] { append_filter(ip_rule("2001:DB8::1", INCLUDE)); },
         {2}},
        {"method pattern T: GET, POST and PUT but not HEAD",
         FILTER_MODE_AND,
         [] { append_filter(method_rule("T", INCLUDE)); },
         {0, 2, 3, 4, 5}},
        {"method pattern get matches GET",
         FILTER_MODE_AND,
         [] { append_filter(method_rule("get", INCLUDE)); },
         {0, 4, 5}},
        {"the range holds both its ends, not the instants next to them",
         FILTER_MODE_AND,
         [] {
             append_filter(time_filter{MAY_1_START, MAY_1_END, INCLUDE});
         },
         {0, 1}},
        {"a reversed range as inclusion holds no record",
         FILTER_MODE_AND,
         [] {
             append_filter(time_filter{MAY_1_END, MAY_1_START, INCLUDE});
         },
         {}},
        {"a reversed range as exclusion rejects no record", FILTER_MODE_AND,
         [] {
             append_filter(time_filter{MAY_1_END, MAY_1_START, EXCLUDE});
         },
         EVERY_RECORD},
        {"a lower-case pattern",
         FILTER_MODE_AND,
         [] { append_filter(user_agent_rule("mozilla", INCLUDE)); },
         {0, 2, 3, 5}},
        {"its upper-case form selects the same records",
         FILTER_MODE_AND,
         [] { append_filter(user_agent_rule("MOZILLA", INCLUDE)); },
         {0, 2, 3, 5}},
        {"the bytes of an upper-case umlaut do not match the lower-case umlaut",
         FILTER_MODE_AND,
         [] { append_filter(user_agent_rule("K\xC3\x84UFER", INCLUDE)); },
         {}},
        {"the umlaut's own bytes match, the ASCII letters around it fold",
         FILTER_MODE_AND,
         [] { append_filter(user_agent_rule("K\xC3\xA4UFER", INCLUDE)); },
         {5}},
        {"the whole URL path takes part: a pattern past byte 511 matches",
         FILTER_MODE_AND,
         [] { append_filter(url_rule("/deep", INCLUDE)); },
         {3}},
        {"a URL pattern ending at byte 511 matches",
         FILTER_MODE_AND,
         [] { append_filter(url_rule("/DE", INCLUDE)); },
         {3}},
        {"a 300-byte URL pattern matches the path that holds all 300 bytes",
         FILTER_MODE_AND,
         [&] { append_filter(url_rule(long_pattern, INCLUDE)); },
         {4}},
        {"a change in the 255th byte of that pattern counts",
         FILTER_MODE_AND,
         [&] { append_filter(url_rule(changed_pattern, INCLUDE)); },
         {}},
        {"a change in its 300th byte counts too",
         FILTER_MODE_AND,
         [&] { append_filter(url_rule(changed_last, INCLUDE)); },
         {}},
    };
    for (const row& r : rows) {
        // All rows share the two checks below, so the trace is what names the failing row.
        SCOPED_TRACE(r.why);
        reset_filters();
        // Set for each row after the reset, so that no row depends on the mode its predecessor
        // used.
        set_filter_mode(r.mode);
        r.add();
        // Holds the reference rule against the hand-written list; the next line holds the
        // production count against the same list. If only this one fails, look at the row or at
        // the reference rule rather than at count_filtered_entries.
        EXPECT_EQ(passing_records(), r.passing);
        EXPECT_EQ(count_filtered_entries(), static_cast<int32_t>(r.passing.size()));
    }
}

// Builds one access log line, ending in a newline, in which only the request target and the user
// agent vary. Both go in unescaped: a quote in either would close its quoted field early, and a
// space in the target would split the request.
std::string request_line(const std::string& target, const std::string& agent) {
    return "192.0.2.1 - - [10/Oct/2023:13:55:36 +0000] \"GET " + target +
           " HTTP/1.1\" 200 5 \"-\" \"" + agent + "\"\n";
}

TEST_F(passing_set_test, whole_texts_beside_the_store_are_searched) {
    // 1 + 3988 + 11 = 4000 bytes, with "/etc/passwd" at the very end, so a search that stops early
    // misses it. The second path is 1 + 1016 + 6 = 1023 bytes and ends in "passwd".
    const std::string long_target = "/" + std::string(3988, 'A') + "/etc/passwd";
    const std::string full_target = "/" + std::string(1016, 'B') + "passwd";
    install_entries({
        parsed_entry(request_line(long_target, "curl/8.0")),
        parsed_entry(request_line("/index.html", std::string(590, 'M') + " Googlebot/2.1")),
        parsed_entry(request_line(full_target, "curl/8.0")),
        parsed_entry(request_line("/", "Mozilla/5.0")),
    });
    // Record 2 is the boundary case, a path that just fits. The rows about a full field mean
    // nothing if this length is off, hence an assertion that ends the test.
    ASSERT_EQ(std::strlen(all_entries[2].url_path), 1023u) << "the path fills its field";
    struct row {
        const char* why;
        int32_t mode;
        std::function<void()> add;
        std::vector<int> passing;
    };
    const row rows[] = {
        {"the end of a 4000-byte path and of a path filling its field",
         FILTER_MODE_AND,
         [] { append_filter(url_rule("passwd", INCLUDE)); },
         {0, 2}},
        {"an exclusion finds it at the end of the 4000-byte path",
         FILTER_MODE_AND,
         [] { append_filter(url_rule("/etc/passwd", EXCLUDE)); },
         {1, 2, 3}},
        {"a match across byte 1023 of the path",
         FILTER_MODE_AND,
         [] { append_filter(url_rule("aaaa/ETC", INCLUDE)); },
         {0}},
        {"a 1023-byte pattern within the 4000-byte path",
         FILTER_MODE_AND,
         [] { append_filter(url_rule(std::string(1023, 'a'), INCLUDE)); },
         {0}},
        {"the end of a 600-byte user agent",
         FILTER_MODE_AND,
         [] { append_filter(user_agent_rule("googlebot", INCLUDE)); },
         {1}},
        {"OR: the user agent's end excludes, the path's end includes",
         FILTER_MODE_OR,
         [] {
             // Record 1 matches the inclusion "/index", but its user agent ends in "bot/2.1" and
             // the exclusion wins. Records 0 and 2 come in through "PASSWD", and record 3 matches
             // no inclusion.
             append_filter(user_agent_rule("bot/2.1", EXCLUDE));
             append_filter(url_rule("PASSWD", INCLUDE));
             append_filter(url_rule("/index", INCLUDE));
         },
         {0, 2}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        reset_filters();
        set_filter_mode(r.mode);
        r.add();
        EXPECT_EQ(passing_records(), r.passing);
        EXPECT_EQ(count_filtered_entries(), static_cast<int32_t>(r.passing.size()));
    }
}

// Both an empty filter set and a lone exclusion let through whatever they do not match, so zero
// here has to come from the empty store and not from the filters.
TEST_F(passing_set_test, count_on_an_empty_store_is_zero) {
    EXPECT_EQ(count_filtered_entries(), 0);
    append_filter(status_filter{404, EXCLUDE});
    EXPECT_EQ(count_filtered_entries(), 0);
}

TEST_F(passing_set_test, each_change_of_the_set_shows_in_the_next_evaluation) {
    install_entries(sample_records());
    struct step {
        const char* why;
        std::function<void()> change;
        std::vector<int> passing;
    };
    // The steps build on one another, with no reset between them, so their order matters and a
    // step inserted or removed changes what the later ones expect.
    const step steps[] = {
        {"a fresh set", [] {}, EVERY_RECORD},
        {"an inclusion of 404",
         [] {
             append_filter(status_filter{404, INCLUDE});
         },
         {1, 3, 5}},
        {"the same filter in OR mode", [] { set_filter_mode(FILTER_MODE_OR); }, {1, 3, 5}},
        {"an exclusion of bot joins: it rejects the bots among them",
         [] { append_filter(user_agent_rule("bot", EXCLUDE)); },
         {5}},
        {"back to AND", [] { set_filter_mode(FILTER_MODE_AND); }, {5}},
        {"the status filter removed",
         [] { remove_filter_at(filter_category::status, 0); },
         {0, 4, 5}},
        {"an inclusion of /shop", [] { append_filter(url_rule("/shop", INCLUDE)); }, {5}},
        {"/shop replaced by /index: same counts, another text",
         [] {
             // The position counts within the category: the URL filter was appended after the bot
             // exclusion and is still number 0. The exclusion stays in force, and record 0 passes
             // both it and "/index".
             remove_filter_at(filter_category::url, 0);
             append_filter(url_rule("/index", INCLUDE));
         },
         {0}},
        {"reset", [] { reset_filters(); }, EVERY_RECORD},
    };
    for (const step& s : steps) {
        SCOPED_TRACE(s.why);
        s.change();
        // The production count is asked first, directly after the change, with no other evaluation
        // in between.
        EXPECT_EQ(count_filtered_entries(), static_cast<int32_t>(s.passing.size()));
        EXPECT_EQ(passing_records(), s.passing);
    }
}

// The bulk walks decide as the plain rule does, over any range and across
// the blocks in which for_each_passing_entry takes them.
TEST_F(passing_set_test, bulk_walks_agree_with_the_plain_rule) {
    std::vector<log_entry> many;
    const std::vector<log_entry> samples = sample_records();
    // Makes two full blocks and a partial third one of 123 records, so the walks cross block
    // borders and also end inside a block.
    for (int32_t k = 0; k < 2 * PASSING_BLOCK + 123; ++k) {
        log_entry entry = samples[static_cast<std::size_t>(k) % samples.size()];
        // The samples repeat every 6 records and this change every 7, so status 301 falls on each
        // sample in turn: k = 0 on sample 0, k = 7 on sample 1, k = 14 on sample 2. The pattern
        // repeats only after 42 records.
        if (k % 7 == 0) entry.status_code = 301;
        many.push_back(entry);
    }
    install_entries(many);
    const std::function<void()> sets[] = {
        [] {},
        [] {
            append_filter(status_filter{404, INCLUDE});
        },
        [] {
            // Keeps samples 0, 4 and 5 except where the status became 301: k = 0 is rejected for
            // its status, k = 4, 5 and 6 pass, and k = 7 fails on both counts.
            set_filter_mode(FILTER_MODE_OR);
            append_filter(status_filter{301, EXCLUDE});
            append_filter(user_agent_rule("bot", EXCLUDE));
        },
        [] {
            append_filter(user_agent_rule("mozilla", INCLUDE));
            append_filter(url_rule("/", INCLUDE));
            append_filter(ip_rule("10.0.0.2", EXCLUDE));
        },
    };
    for (std::size_t set = 0; set < std::size(sets); ++set) {
        SCOPED_TRACE("filter set " + std::to_string(set));
        reset_filters();
        sets[set]();
        // Taken once per filter set; the walks below have to reproduce it in the same order.
        const std::vector<int> expected = passing_records();

        // The ranges are half-open and adjoin, so each record is offered exactly once whatever the
        // step. The last range may reach past total_entries, which the collecting function has to
        // cut off.
        for (const int32_t step : {1, 7, PASSING_BLOCK, total_entries}) {
            std::vector<int> collected;
            // A range of step records yields at most step indices, so this room suffices even when
            // every record passes.
            std::vector<int32_t> room(static_cast<std::size_t>(step));
            for (int32_t begin = 0; begin < total_entries; begin += step) {
                const int32_t found = collect_filtered_entries(begin, begin + step, room.data());
                // Only the first found slots belong to this range; the slots behind them may still
                // hold indices from an earlier one.
                collected.insert(collected.end(), room.begin(), room.begin() + found);
            }
            EXPECT_EQ(collected, expected) << "step " << step;
        }
        std::vector<int32_t> room(16);
        // The edge ranges: one wholly before the first record, an empty one, and one that begins
        // three records before the end and runs nine past it. The last must give only the passing
        // records among those three.
        EXPECT_EQ(collect_filtered_entries(-5, 0, room.data()), 0);
        EXPECT_EQ(collect_filtered_entries(10, 10, room.data()), 0);
        EXPECT_EQ(collect_filtered_entries(total_entries - 3, total_entries + 9, room.data()),
                  std::count_if(expected.begin(), expected.end(),
                                [](int i) { return i >= total_entries - 3; }));

        // Pointer subtraction gives the index only if the walk hands out references into
        // all_entries itself. The callbacks must therefore take their record by reference; the
        // address of a copy would give a meaningless number.
        auto index_of = [](const log_entry& e) { return static_cast<int>(&e - all_entries); };
        std::vector<int> visited;
        std::vector<int> fetched;
        for_each_passing_entry(
            5, [&](const log_entry& e) { fetched.push_back(index_of(e)); },
            [&](const log_entry& e) {
                visited.push_back(index_of(e));
                // The return value tells the walk whether to go on; true throughout makes it visit
                // every passing record.
                return true;
            });
        EXPECT_EQ(visited, expected);
        // Each record is fetched five visits ahead within its block.
        for (int index : fetched) {
            EXPECT_TRUE(std::binary_search(expected.begin(), expected.end(), index));
        }

        std::size_t visits = 0;
        // The visitor returns true for the first and second record and false for the third, so the
        // walk must stop at three visits, or sooner if fewer records pass.
        for_each_passing_entry(
            5, [](const log_entry&) {}, [&](const log_entry&) { return ++visits < 3; });
        EXPECT_EQ(visits, std::min<std::size_t>(3, expected.size()));
    }
}

}  // namespace
