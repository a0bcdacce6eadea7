/*
 * Checks that a URL path or user agent too long for its fixed field in log_entry can still be read
 * whole. parse_log_line leaves the first bytes in the field, and full_url_path and full_user_agent
 * give the complete text. A long text is kept outside the record under the number keep_long_text
 * returns, which the record holds together with a mark. Releasing the store with cleanup_memory
 * drops the kept texts too.
 */
#include "ingest/long_texts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ingest/log_parser.h"
#include "ingest/log_store.h"
#include "test_support.h"

namespace {

class long_texts : public veldrask_test {};

std::string line_with(const std::string& request, const std::string& agent) {
    return "192.0.2.1 - - [10/Oct/2023:13:55:36 +0200] \"" + request + "\" 200 5 \"-\" \"" + agent +
           "\"\n";
}

// A text whose bytes differ from their neighbours, so that a cut or a shift shows.
std::string varied(std::size_t length, char first) {
    std::string text;
    // The bytes repeat after 23 steps, so 'a' runs to 'w' and 'A' to 'W', with no blank or quote
    // that could end a field early.
    for (std::size_t k = 0; k < length; ++k) text += static_cast<char>(first + k % 23);
    return text;
}

TEST_F(long_texts, the_whole_text_is_kept_for_a_field_that_is_too_short) {
    struct text_case {
        const char* why;
        std::string request;
        std::string agent;
        std::string url_path;  // the whole URL path the accessor gives
    };
    const std::string url4000 = "/" + varied(3999, 'a');
    const std::string agent600 = varied(600, 'A');
    const std::string url1023 = "/" + varied(1022, 'a');
    const std::string agent255 = varied(255, 'A');
    // The backslash is escaped, so this starts with four plain characters and comes to 2000 bytes.
    // There is no method to split off, so the whole request is expected as the URL path.
    const std::string request2000 = "\\x16" + varied(1996, 'a');
    const text_case cases[] = {
        {"a 4000-byte URL and a 600-byte user agent", "GET " + url4000 + " HTTP/1.1", agent600,
         url4000},
        {"texts that fill their fields exactly are read from them", "GET " + url1023 + " HTTP/1.1",
         agent255, url1023},
        {"one byte more than the field", "GET " + url1023 + "x HTTP/1.1", agent255 + "x",
         url1023 + "x"},
        {"the whole request text of an atypical method", request2000, "ua", request2000},
        {"short texts", "GET /a HTTP/1.1", "curl/8.0", "/a"},
    };
    for (const text_case& row : cases) {
        SCOPED_TRACE(row.why);
        log_entry entry = blank_entry();
        // The line is a temporary that is gone after this statement, so the accessors below must
        // work from what parsing stored.
        ASSERT_EQ(parse_log_line(line_with(row.request, row.agent).c_str(), "f", entry),
                  line_fault::none);
        EXPECT_EQ(full_url_path(entry), row.url_path);
        EXPECT_EQ(full_user_agent(entry), row.agent);
        EXPECT_EQ(entry.url_path, row.url_path.substr(0, 1023))
            << "the field keeps its first bytes";
        EXPECT_EQ(entry.user_agent, row.agent.substr(0, 255));
    }
}

TEST_F(long_texts, an_unclosed_user_agent_is_kept_to_the_end_of_the_line) {
    // No closing quote follows, so the newline belongs to the expected text, 301 bytes in all.
    const std::string agent = varied(300, 'A') + "\n";
    const std::string line =
        "h - - [10/Oct/2023:13:55:36 +0200] \"GET /a HTTP/1.1\" 200 5 \"-\" \"" + agent;
    log_entry entry = blank_entry();
    ASSERT_EQ(parse_log_line(line.c_str(), "f", entry), line_fault::none);
    EXPECT_EQ(full_user_agent(entry), agent);
}

TEST_F(long_texts, texts_stay_whole_while_many_more_are_kept) {
    // Enough texts to fill several shared blocks, and some that get blocks of their own.
    std::vector<std::string> kept;
    std::vector<uint32_t> numbers;
    // Six texts, at k = 0, 500 and so on to 2500, have 300000 bytes or more; the others have 1025
    // to 4023.
    for (std::size_t k = 0; k < 3000; ++k) {
        kept.push_back(
            varied(k % 500 == 0 ? 300000 + k : 1024 + k, static_cast<char>('a' + k % 7)));
        numbers.push_back(keep_long_text(kept.back()));
    }
    log_entry entry = blank_entry();
    entry.marks = ENTRY_LONG_URL_PATH | ENTRY_LONG_USER_AGENT;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        entry.long_url_path = numbers[k];
        // The agent takes the texts from the other end, so k = 0 pairs text 0 with text 2999 and a
        // mix-up of the two numbers shows.
        entry.long_user_agent = numbers[kept.size() - 1 - k];
        ASSERT_EQ(full_url_path(entry), kept[k]) << k;
        ASSERT_EQ(full_user_agent(entry), kept[kept.size() - 1 - k]) << k;
    }
    EXPECT_GE(long_text_bytes(), 3000u * 1024u);
}

TEST_F(long_texts, the_store_releases_them) {
    const std::string url = "/" + varied(2000, 'a');
    install_entries({blank_entry()});
    ASSERT_EQ(
        parse_log_line(line_with("GET " + url + " HTTP/1.1", "ua").c_str(), "f", all_entries[0]),
        line_fault::none);
    EXPECT_EQ(full_url_path(all_entries[0]), url);
    // Something must be held here, or the zero after cleanup would prove nothing.
    EXPECT_GT(long_text_bytes(), 0u);
    capture_stdout(cleanup_memory);
    EXPECT_EQ(long_text_bytes(), 0u);
    EXPECT_EQ(all_entries, nullptr);
}

}  // namespace
