/*
 * Checks a substring search that ignores the case of ASCII letters, against two kinds of
 * expectation: fixed answers in a table, and the answers of a slow search written out in plain
 * steps. The table covers which bytes count as equal and that long texts and patterns take part
 * whole. The other two tests build texts full of partial matches, put the pattern at chosen places
 * and ask both searches. Answers are the numbers 1 and 0. Texts and patterns go in as
 * zero-terminated strings, so none of them may hold a zero byte.
 */
#include "filter/text_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(search_in_string, folds_ascii_letters_only_and_searches_whole_texts) {
    // With 508 bytes in front, "/de" takes offsets 508 to 510 and "/deep" takes 508 to 512, so the
    // two rows stand on either side of a limit at 511 bytes.
    const std::string filler(508, 'x');
    // Cut to 255 bytes, this pattern would be only its run of p, which the row with 255 P does
    // contain. The 45 q are what makes 0 the right answer there.
    const std::string pattern_300 = std::string(255, 'p') + std::string(45, 'q');
    // The word passwd starts at offset 610: 5 bytes of "GET /", 600 of padding and 5 of "/etc/".
    const std::string attack = "GET /" + std::string(600, 'A') + "/etc/passwd";
    std::string pattern_1023;
    for (int k = 0; k < 1023; ++k) pattern_1023 += static_cast<char>('a' + k % 26);
    std::string upper_1023 = pattern_1023;
    // Taking away 32 gives the upper-case letter only because the pattern holds nothing but a to
    // z.
    for (char& c : upper_1023) c = static_cast<char>(c - 32);
    struct row {
        const char* why;
        std::string text;
        std::string pattern;
        int expected;
    };
    // The at sign and the backquote, the two opening brackets, and the second bytes of the two
    // umlauts (84 and A4) each differ by 32, just as the two cases of a letter do. A fold that
    // changes that bit without checking for A to Z would take them as equal. In the 4000-byte
    // text, 2977 dashes and 1023 letters put the end of the match on the last byte.
    const row rows[] = {
        {"lower-case pattern, upper-case text", "Googlebot/2.1", "GOOGLEBOT", 1},
        {"upper-case pattern, mixed-case text", "Mozilla/5.0 (compatible; RoBoT)", "BOT", 1},
        {"a match at the very end", "curl/8.0", "8.0", 1},
        {"no match", "curl/8.0", "wget", 0},
        {"a pattern longer than the text", "GET", "GETS", 0},
        {"the empty pattern occurs in every text", "", "", 1},
        {"the empty pattern in a non-empty text", "abc", "", 1},
        {"'@' is no letter and does not fold to '`'", "`", "@", 0},
        {"'[' is no letter and does not fold to '{'", "{", "[", 0},
        {"an upper-case umlaut does not match the lower-case one", "K\xC3\xA4ufer", "\xC3\x84", 0},
        {"a lower-case umlaut does not match the upper-case one", "\xC3\x84rger", "\xC3\xA4", 0},
        {"bytes above 0x7F match themselves, ASCII around them folds", "K\xC3\xA4UFER",
         "k\xC3\xA4ufer", 1},
        {"a match ending at byte 511", filler + "/de", "/DE", 1},
        {"a match reaching past byte 511: the whole text takes part", filler + "/deep", "/deep", 1},
        {"passwd after 600 bytes of padding", attack, "passwd", 1},
        {"a 300-byte pattern in a text holding all of it", "/" + pattern_300 + "-tail", pattern_300,
         1},
        {"a 300-byte pattern whose first 255 bytes alone are in the text",
         "/" + std::string(255, 'P') + "-tail", pattern_300, 0},
        {"a 300-byte pattern whose last byte differs", "/" + pattern_300.substr(0, 299) + "r",
         pattern_300, 0},
        {"a 1023-byte pattern at the end of a 4000-byte text", std::string(2977, '-') + upper_1023,
         pattern_1023, 1},
        {"a pattern longer than any field, whole", std::string(9, '.') + upper_1023 + upper_1023,
         pattern_1023 + pattern_1023, 1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        EXPECT_EQ(search_in_string(r.text.c_str(), r.pattern.c_str()), r.expected);
    }
}

// The search as plainly written: fold copies of the text and the pattern,
// then look for one in the other.
int plain_search(const std::string& text, const std::string& pattern) {
    auto folded = [](std::string s) {
        for (char& c : s) {
            // Bytes above 0x7F stay as they are whether char is signed or not, since they compare
            // either below 'A' or above 'Z'.
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        }
        return s;
    };
    // For an empty pattern find returns 0, even in an empty text, so the answer is 1 as in the
    // table's rows for it.
    return folded(text).find(folded(pattern)) != std::string::npos ? 1 : 0;
}

TEST(search_in_string, agrees_with_the_plain_search_at_every_offset) {
    // The filler is full of the pattern's first letter in both cases, so
    // every position is a candidate that the rest of the pattern must decide.
    const std::string pattern = "AbCdEfGhIjKlMnOpQrS";
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 40; ++n) lengths.push_back(n);
    for (std::size_t n = 500; n <= 520; ++n) lengths.push_back(n);
    for (const std::size_t n : lengths) {
        std::string filler;
        for (std::size_t k = 0; k < n; ++k) filler += k % 3 == 0 ? 'A' : 'a';
        for (const std::size_t m : {1, 2, 7, 8, 9, 16, 17, 19}) {
            const std::string needle = pattern.substr(0, m);
            std::string near_miss = needle;
            // With m = 1 the near miss is just "#", and the filler around it still holds the
            // letter, so the answer is 1 as soon as n is 2. Hence the expected value comes from
            // plain_search and is not a constant 0.
            near_miss.back() = '#';
            // Past the first forty bytes only the places near the text's end.
            const std::size_t first_at = n > 40 ? n - m - 24 : 0;
            // With n below m no place fits and the body does not run. For n = 500 and m = 19 the
            // places are 457 to 481, the last 25.
            for (std::size_t at = first_at; at + m <= n; ++at) {
                const std::string text = filler.substr(0, at) + near_miss + filler.substr(at + m);
                const std::string hit = filler.substr(0, at) + needle + filler.substr(at + m);
                SCOPED_TRACE("length " + std::to_string(n) + ", pattern " + std::to_string(m) +
                             ", at " + std::to_string(at));
                ASSERT_EQ(search_in_string(hit.c_str(), needle.c_str()), plain_search(hit, needle));
                ASSERT_EQ(search_in_string(text.c_str(), needle.c_str()),
                          plain_search(text, needle));
            }
        }
    }
}

TEST(search_in_string, a_long_pattern_that_keeps_agreeing_is_still_decided_right) {
    // Texts that agree with the first bytes of the pattern for long
    // stretches: the third position of the head rules out most places, and
    // where the text agrees there too (the last row) the candidate budget
    // runs out and the linear search decides the rest. The answer must be
    // the plain search's wherever the match stands.
    struct row {
        const char* why;
        std::string pattern;
        std::string filler;
    };
    // In the last row pattern and filler both have a length of 41 bytes per round. At a multiple
    // of 41 they agree, once folded, in 40 bytes, and only the c at offset 20 differs.
    const row rows[] = {
        {"a run of one letter, the pattern ending in another", std::string(40, 'a') + "B",
         std::string(6000, 'A')},
        {"a period of two letters, both cases",
         [] {
             std::string p;
             for (int k = 0; k < 30; ++k) p += "aB";
             return p + "c";
         }(),
         [] {
             std::string t;
             for (int k = 0; k < 3000; ++k) t += k % 2 ? "Ab" : "ab";
             return t;
         }()},
        {"borders inside the pattern: aabaab...",
         [] {
             std::string p;
             for (int k = 0; k < 20; ++k) p += "aab";
             return p + "aa";
         }(),
         [] {
             std::string t;
             for (int k = 0; k < 2000; ++k) t += "aab";
             return t;
         }()},
        {"every 41st place agrees at the first, second and third positions",
         std::string(20, 'a') + "c" + std::string(19, 'a') + "B",
         [] {
             std::string t;
             for (int k = 0; k < 400; ++k) t += std::string(40, 'a') + "b";
             return t;
         }()},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        const std::size_t m = r.pattern.size();
        // The last two places let the match end one byte before the end of the text and exactly on
        // it. The shortest filler has 6000 bytes and the longest pattern 62, so 4000 fits in every
        // row.
        for (const std::size_t at : {std::size_t{0}, std::size_t{100}, std::size_t{4000},
                                     r.filler.size() - m - 1, r.filler.size() - m}) {
            SCOPED_TRACE("at " + std::to_string(at));
            std::string hit = r.filler;
            hit.replace(at, m, r.pattern);
            EXPECT_EQ(search_in_string(hit.c_str(), r.pattern.c_str()), 1);
            // The filler of the aab row already contains its pattern, because twenty aab are
            // followed by the aa of the next one. So only the text with the pattern put in has a
            // fixed answer; the filler and the altered text are judged by plain_search.
            EXPECT_EQ(search_in_string(r.filler.c_str(), r.pattern.c_str()),
                      plain_search(r.filler, r.pattern));
            // The last byte of the pattern's place altered: no match there.
            std::string miss = hit;
            miss[at + m - 1] = '#';
            EXPECT_EQ(search_in_string(miss.c_str(), r.pattern.c_str()),
                      plain_search(miss, r.pattern));
        }
    }
}

}  // namespace
