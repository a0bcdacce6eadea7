/*
 * Feeds typed answers to the six dialogs that add a filter and checks what they write and what
 * they store. A dialog asks for its value, then for the type, where 1 includes and 2 excludes, and
 * on success appends to the global `filters` and reports the new total of that category. The tests
 * go through complete transcripts, the ways value and answer may be spread over lines, refused
 * answers, full lists, and the time dialog with its twelve parts. Several of them share one set
 * across their rows, so a row that wrongly stores a filter also upsets the rows after it.
 */
#include "menus/filter_prompts.h"

#include <gtest/gtest.h>

#include <string>

#include "filter/filter_set.h"
#include "menu_test_support.h"
#include "test_support.h"

namespace {

const std::string STATUS_PROMPT = "Status Code eingeben (z.B. 200, 404, 500): ";
const std::string IP_PROMPT = "IP-Adresse eingeben: ";
const std::string TYPE_QUESTION = "Filter-Typ wählen:\n";
// Starts with the prompt because typed text is not echoed: the error lands on the same line as
// `Auswahl: `.
const std::string INVALID_TYPE = "Auswahl: FEHLER: Ungültiger Filter-Typ!\n";
const std::string TIME_HEAD = "\n=== ZEITRAUM FILTER HINZUFÜGEN ===\nStartzeit eingeben:\n";
// All six prompts stand on one line for the same reason, as no line break is written between them.
// The text serves both the start and the end of the span.
const std::string TIME_PROMPTS =
    "Jahr (z.B. 2023): Monat (1-12): Tag (1-31): Stunde (0-23): Minute (0-59): Sekunde (0-59): ";
// Unlike the other dialogs, this one puts an empty line before the question and explains the types
// by the span, so TYPE_QUESTION cannot be used for it.
const std::string TIME_TYPE_QUESTION =
    "\nFilter-Typ wählen:\n"
    "1. Einschließen (nur Ereignisse IN diesem Zeitraum anzeigen)\n"
    "2. Ausschließen (Ereignisse in diesem Zeitraum NICHT anzeigen)\n"
    "Auswahl: ";

// The value of the first filter of a category, as the user typed it.
std::string first_value(filter_category category) {
    // Reads entry 0 without looking at the count, so a caller must first make sure that the
    // category holds a filter.
    switch (category) {
        case filter_category::status:
            return std::to_string(filters.status_filters[0].code);
        case filter_category::method:
            return filters.method_filters[0].pattern;
        case filter_category::ip:
            return filters.ip_filters[0].ip_address;
        case filter_category::user_agent:
            return filters.user_agent_filters[0].pattern;
        case filter_category::url:
            return filters.url_filters[0].pattern;
        // A time filter is made of twelve typed parts and has no single text to compare, so it
        // falls through to the empty result below.
        case filter_category::time:
            break;
    }
    return "";
}

// Has the same precondition as first_value: the category must hold at least one filter.
int32_t first_is_exclude(filter_category category) {
    switch (category) {
        case filter_category::status:
            return filters.status_filters[0].is_exclude;
        case filter_category::method:
            return filters.method_filters[0].is_exclude;
        case filter_category::ip:
            return filters.ip_filters[0].is_exclude;
        case filter_category::time:
            return filters.time_filters[0].is_exclude;
        case filter_category::user_agent:
            return filters.user_agent_filters[0].is_exclude;
        case filter_category::url:
            return filters.url_filters[0].is_exclude;
    }
    // Equals neither 0 nor 1, so a category the switch does not know fails any comparison with an
    // expected type.
    return -1;
}

}  // namespace

class filter_prompts : public veldrask_test {};

// Compares whole outputs, so an extra prompt, a missing line break or a changed order shows up
// here; the tests further down mostly look at endings.
TEST_F(filter_prompts, transcripts) {
    struct row {
        const char* why;
        void (*add)();
        const char* input;
        std::string output;
    };
    // The type question repeats the value as it was stored, which makes truncation visible: of
    // ABCDEFGHIJKL only ABCDEFGHI appears. The time row gives thirteen answers, six parts for each
    // end of the span and then the type.
    const row rows[] = {
        {"status: the answer waits for its own line", add_status_filter, "404\n1\n",
         STATUS_PROMPT + TYPE_QUESTION +
             "1. Einschließen (nur Status 404 anzeigen)\n"
             "2. Ausschließen (Status 404 NICHT anzeigen)\n"
             "Auswahl: >Status-Code Filter hinzugefügt. Total: 1\n"},
        {"ip: value and answer on one line", add_ip_filter, "10.1.2.3 2\n",
         IP_PROMPT + TYPE_QUESTION +
             "1. Einschließen (nur IP 10.1.2.3 anzeigen)\n"
             "2. Ausschließen (IP 10.1.2.3 NICHT anzeigen)\n"
             "Auswahl: >IP-Filter hinzugefügt. Total: 1\n"},
        {"user agent", add_user_agent_filter, "Bot 1\n",
         "User-Agent Suchtext eingeben (z.B. 'chrome', 'bot', 'upti'): " + TYPE_QUESTION +
             "1. Einschließen (nur User-Agents mit 'Bot' anzeigen)\n"
             "2. Ausschließen (User-Agents mit 'Bot' NICHT anzeigen)\n"
             "Auswahl: >User-Agent Filter hinzugefügt. Total: 1\n"},
        {"method", add_method_filter, "POST\n2\n",
         "HTTP-Methode eingeben (z.B. 'GET', 'POST', 'PUT', ... Sonderwert 'ATYPICAL'): " +
             TYPE_QUESTION +
             "1. Einschließen (nur Methode 'POST' anzeigen)\n"
             "2. Ausschließen (Methode 'POST' NICHT anzeigen)\n"
             "Auswahl: >Method-Filter hinzugefügt. Total: 1\n"},
        {"url", add_url_filter, "/admin 1\n",
         "URL-Pfad Suchtext eingeben (z.B. '.git', '.php', '/admin'): " + TYPE_QUESTION +
             "1. Einschließen (nur URLs mit '/admin' anzeigen)\n"
             "2. Ausschließen (URLs mit '/admin' NICHT anzeigen)\n"
             "Auswahl: >URL-Filter hinzugefügt. Total: 1\n"},
        {"time: twelve prompts, the end under its own heading", add_time_filter,
         "2024\n3\n1\n0\n0\n0\n2024\n3\n31\n23\n59\n59\n1\n",
         TIME_HEAD + TIME_PROMPTS + "\nEndzeit eingeben:\n" + TIME_PROMPTS + TIME_TYPE_QUESTION +
             ">Zeitraum-Filter hinzugefügt. Total: 1\n"},
        {"a 12-letter method: 9 letters taken, the other 3 dropped, the next line answers",
         add_method_filter, "ABCDEFGHIJKL\n2\n",
         "HTTP-Methode eingeben (z.B. 'GET', 'POST', 'PUT', ... Sonderwert 'ATYPICAL'): " +
             TYPE_QUESTION +
             "1. Einschließen (nur Methode 'ABCDEFGHI' anzeigen)\n"
             "2. Ausschließen (Methode 'ABCDEFGHI' NICHT anzeigen)\n"
             "Auswahl: >Method-Filter hinzugefügt. Total: 1\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        // Keeps the reported total at 1 in each row.
        reset_filters();
        dialog_result result = run_dialog(r.input, r.add);
        EXPECT_FALSE(result.input_ended);
        EXPECT_EQ(result.output, r.output);
    }
}

TEST_F(filter_prompts, inclusion_and_exclusion_on_one_or_two_lines) {
    struct row {
        const char* why;
        void (*add)();
        filter_category category;
        std::string input;
        std::string value;
        int32_t is_exclude;
    };
    // 1023 bytes is the longest URL that is kept whole. One row types exactly that many, another
    // appends uvw and must get the same stored text.
    const std::string long_url(1023, 'u');
    const row rows[] = {
        {"status include", add_status_filter, filter_category::status, "404\n1\n", "404", 0},
        {"status exclude", add_status_filter, filter_category::status, "404\n2\n", "404", 1},
        {"status: \"404 2\" drops the 2, the answer waits for its line", add_status_filter,
         filter_category::status, "404 2\n1\n", "404", 0},
        {"status: \"404 1\" drops the 1, the answer waits for its line", add_status_filter,
         filter_category::status, "404 1\n2\n", "404", 1},
        {"ip include, one line", add_ip_filter, filter_category::ip, "10.0.0.1 1\n", "10.0.0.1", 0},
        {"ip exclude, one line", add_ip_filter, filter_category::ip, "10.0.0.1 2\n", "10.0.0.1", 1},
        {"ip include, two lines", add_ip_filter, filter_category::ip, "10.0.0.1\n1\n", "10.0.0.1",
         0},
        {"ip exclude, two lines", add_ip_filter, filter_category::ip, "\n  10.0.0.1\n\n2\n",
         "10.0.0.1", 1},
        {"user agent include, one line", add_user_agent_filter, filter_category::user_agent,
         "Mozilla 1\n", "Mozilla", 0},
        {"user agent exclude, one line", add_user_agent_filter, filter_category::user_agent,
         "bot 2\n", "bot", 1},
        {"user agent include, two lines", add_user_agent_filter, filter_category::user_agent,
         "bot\n1\n", "bot", 0},
        {"user agent exclude, two lines", add_user_agent_filter, filter_category::user_agent,
         "bot\n2\n", "bot", 1},
        {"method include, one line", add_method_filter, filter_category::method, "GET 1\n", "GET",
         0},
        {"method exclude, one line", add_method_filter, filter_category::method, "ATYPICAL 2\n",
         "ATYPICAL", 1},
        {"method include, two lines", add_method_filter, filter_category::method, "PUT\n1\n", "PUT",
         0},
        {"method exclude, two lines", add_method_filter, filter_category::method, "PUT\n2\n", "PUT",
         1},
        {"url include, one line", add_url_filter, filter_category::url, "/.git 1\n", "/.git", 0},
        {"url exclude, one line", add_url_filter, filter_category::url, "/.git 2\n", "/.git", 1},
        {"url include, two lines", add_url_filter, filter_category::url, "/.env\n1\n", "/.env", 0},
        {"url exclude, two lines", add_url_filter, filter_category::url, "/.env\n2\n", "/.env", 1},
        {"url of 1023 bytes fills the field, the next word answers", add_url_filter,
         filter_category::url, long_url + " 2\n", long_url, 1},
        {"url longer than its field: 1023 bytes kept, the rest dropped", add_url_filter,
         filter_category::url, long_url + "uvw\n1\n", long_url, 0},
        {"a 12-letter method and its answer on one line: the 3 letters beyond the field dropped",
         add_method_filter, filter_category::method, "ABCDEFGHIJKL 2\n", "ABCDEFGHI", 1},
        {"status codes are not range checked: 0", add_status_filter, filter_category::status,
         "0\n1\n", "0", 0},
        {"status codes are not range checked: 999", add_status_filter, filter_category::status,
         "999\n1\n", "999", 0},
        {"status codes are not range checked: -5", add_status_filter, filter_category::status,
         "-5\n1\n", "-5", 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        reset_filters();
        dialog_result result = run_dialog(r.input, r.add);
        EXPECT_FALSE(result.input_ended);
        // Only the ending is compared, since the wording of the prompts differs by dialog and is
        // covered by the transcripts.
        EXPECT_TRUE(ends_with(result.output, " hinzugefügt. Total: 1\n")) << result.output;
        // Must come before the two reads below, which take entry 0 without a check of their own.
        ASSERT_EQ(filter_count(r.category), 1);
        EXPECT_EQ(first_value(r.category), r.value);
        EXPECT_EQ(first_is_exclude(r.category), r.is_exclude);
    }
}

TEST_F(filter_prompts, refusals_store_nothing) {
    struct row {
        const char* why;
        void (*add)();
        const char* input;
        std::string tail;
    };
    // A typed -1 is treated like a word, while the test above stores -5 as a code. The type rows
    // give a valid value first, so they show that a value alone does not create a filter; the time
    // row does so after twelve accepted parts.
    const row rows[] = {
        {"status -1 is no number", add_status_filter, "-1\n",
         STATUS_PROMPT + "FEHLER: Ungültiger Status Code!\n"},
        {"status word", add_status_filter, "abc\n",
         STATUS_PROMPT + "FEHLER: Ungültiger Status Code!\n"},
        {"type answer 0", add_ip_filter, "10.0.0.1 0\n", INVALID_TYPE},
        {"type answer 3", add_status_filter, "404\n3\n", INVALID_TYPE},
        {"type answer a word", add_url_filter, "/x\nzwei\n", INVALID_TYPE},
        {"time type answer 3", add_time_filter, "2024\n3\n1\n0\n0\n0\n2024\n3\n31\n23\n59\n59\n3\n",
         TIME_TYPE_QUESTION + "FEHLER: Ungültiger Filter-Typ!\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        dialog_result result = run_dialog(r.input, r.add);
        // Each input ends with the refused answer. A dialog that asked again would run out of
        // input, so false means that it gave up after one refusal.
        EXPECT_FALSE(result.input_ended);
        EXPECT_TRUE(ends_with(result.output, r.tail)) << result.output;
        // Counts all categories, not just the one asked for. There is no reset in this loop, so
        // the total has to stay 0 from the first row to the last.
        EXPECT_EQ(total_filter_count(), 0);
    }
}

TEST_F(filter_prompts, full_list_refused_before_any_prompt) {
    struct row {
        const char* why;
        void (*add)();
        void (*append_one)();
        const char* message;
    };
    // `append_one` bypasses the dialog and stores directly. Its value does not matter, because
    // equal filters are counted separately.
    const row rows[] = {
        {"status", add_status_filter, [] { add_status(1, 0); },
         "FEHLER: Maximale Anzahl Status-Code Filter erreicht (100)!\n"},
        {"ip", add_ip_filter, [] { add_ip("1", 0); },
         "FEHLER: Maximale Anzahl IP-Filter erreicht (100)!\n"},
        {"time", add_time_filter, [] { add_time({}, {}, 0); },
         "FEHLER: Maximale Anzahl Zeitraum-Filter erreicht (100)!\n"},
        {"user agent", add_user_agent_filter, [] { add_user_agent("a", 0); },
         "FEHLER: Maximale Anzahl User-Agent Filter erreicht (100)!\n"},
        {"method", add_method_filter, [] { add_method("GET", 0); },
         "FEHLER: Maximale Anzahl Method-Filter erreicht (100)!\n"},
        {"url", add_url_filter, [] { add_url("/", 0); },
         "FEHLER: Maximale Anzahl URL-Filter erreicht (100)!\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        reset_filters();
        // Fills the list to exactly its limit, the 100 named in the messages.
        for (int i = 0; i < MAX_FILTERS_PER_TYPE; ++i) r.append_one();
        dialog_result result = run_dialog("", r.add);  // any read would end the input
        EXPECT_FALSE(result.input_ended);
        EXPECT_EQ(result.output, r.message);
        // The limit still stands after the refusal: nothing was appended and no older filter was
        // dropped.
        EXPECT_EQ(total_filter_count(), MAX_FILTERS_PER_TYPE);
    }

    reset_filters();
    // Stores the codes 0 to 98, which are 99 filters and leave one place free.
    for (int i = 0; i < MAX_FILTERS_PER_TYPE - 1; ++i) add_status(i, 0);
    // The last free place can be used, so the refusal starts at 100 filters and not at 99. Code 7
    // is already in the list, and a second one is accepted.
    EXPECT_TRUE(ends_with(run_dialog("7\n1\n", add_status_filter).output,
                          ">Status-Code Filter hinzugefügt. Total: 100\n"));
    // The status list is full by now, yet the total reported for IP is 1: the limit holds for each
    // category by itself.
    EXPECT_TRUE(ends_with(run_dialog("10.0.0.1 1\n", add_ip_filter).output,
                          ">IP-Filter hinzugefügt. Total: 1\n"))
        << "another kind is still addable";
}

TEST_F(filter_prompts, time_dialog_stops_at_the_first_refused_part) {
    struct row {
        const char* why;
        const char* input;
        std::string tail;
    };
    // The first two rows compare from the heading on, which proves that no later prompt was
    // written. The rows for the end of the span show that an accepted start is not stored on its
    // own. Month 13, hour 24, minute 60 and second 60 are the first values above their ranges, and
    // day 0 the first below.
    const row rows[] = {
        {"month 13: no day prompt follows", "2024\n13\n",
         TIME_HEAD + "Jahr (z.B. 2023): Monat (1-12): FEHLER: Ungültiger Monat!\n"},
        {"year -1 is no number", "-1\n",
         TIME_HEAD + "Jahr (z.B. 2023): FEHLER: Ungültiges Jahr!\n"},
        {"day 0", "2024\n2\n0\n", "Tag (1-31): FEHLER: Ungültiger Tag!\n"},
        {"hour 24", "2024\n2\n1\n24\n", "Stunde (0-23): FEHLER: Ungültige Stunde!\n"},
        {"minute 60", "2024\n2\n1\n0\n60\n", "Minute (0-59): FEHLER: Ungültige Minute!\n"},
        {"end second 60", "2024\n2\n1\n0\n0\n0\n2024\n2\n1\n0\n0\n60\n",
         "\nEndzeit eingeben:\nJahr (z.B. 2023): Monat (1-12): Tag (1-31): Stunde (0-23): "
         "Minute (0-59): Sekunde (0-59): FEHLER: Ungültige Sekunde!\n"},
        {"end month a word", "2024\n2\n1\n0\n0\n0\n2024\nmai\n",
         "Monat (1-12): FEHLER: Ungültiger Monat!\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        dialog_result result = run_dialog(r.input, add_time_filter);
        // The refused part is the last thing in each input, so another prompt would hit the end
        // and turn this true.
        EXPECT_FALSE(result.input_ended);
        EXPECT_TRUE(ends_with(result.output, r.tail)) << result.output;
        // Holds across the rows without a reset, because none of them may store anything.
        EXPECT_EQ(filters.time_count, 0);
    }
}

// Each part is checked only against its own range. Day 31 is accepted in month 2, and an end in
// year -44 is accepted after a start in year 0. The year has no lower limit here, although a typed
// -1 is refused as no number.
TEST_F(filter_prompts, time_parts_are_not_checked_against_each_other) {
    // 31 February of year 0 up to an end before it; parts asked year first.
    dialog_result result =
        run_dialog("0\n2\n31\n23\n59\n58\n-44\n12\n1\n2\n3\n4\n2\n", add_time_filter);

    EXPECT_TRUE(ends_with(result.output, ">Zeitraum-Filter hinzugefügt. Total: 1\n"));
    // Stops the test if nothing was stored, since entry 0 is read next.
    ASSERT_EQ(filters.time_count, 1);
    // Typed as year, month, day but held as day, month, year. The six values of each end differ
    // from one another, so two swapped parts would be noticed.
    const time_filter& stored = filters.time_filters[0];
    EXPECT_EQ(stored.start.day, 31);
    EXPECT_EQ(stored.start.month, 2);
    EXPECT_EQ(stored.start.year, 0);
    EXPECT_EQ(stored.start.hour, 23);
    EXPECT_EQ(stored.start.minute, 59);
    EXPECT_EQ(stored.start.second, 58);
    // The end comes from the second group of six answers, -44, 12, 1, 2, 3, 4, and the closing 2
    // makes the filter exclude.
    EXPECT_EQ(stored.end.day, 1);
    EXPECT_EQ(stored.end.month, 12);
    EXPECT_EQ(stored.end.year, -44);
    EXPECT_EQ(stored.end.hour, 2);
    EXPECT_EQ(stored.end.minute, 3);
    EXPECT_EQ(stored.end.second, 4);
    EXPECT_EQ(stored.is_exclude, 1);
}
