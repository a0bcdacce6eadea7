#include "reports/value_tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A field of `capacity` bytes holding `text`, then its terminator (if it
// fits), then filler bytes that must not count.
std::vector<char> field_of(const std::string& text, std::size_t capacity, char filler) {
    std::vector<char> field(capacity, filler);
    std::memcpy(field.data(), text.data(), text.size());
    if (text.size() < capacity) field[text.size()] = '\0';
    return field;
}

}  // namespace

TEST(value_tally, counts_each_text_once_across_growth_and_lengths) {
    struct row {
        const char* why;
        std::size_t capacity;
    };
    const row rows[] = {
        {"address-sized field: whole words, then a byte tail", 50},
        {"agent-sized field: whole words only", 256},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        // Every length from empty to a field without terminator, and enough
        // further texts to make the table grow several times between the
        // first and second round.
        std::vector<std::string> texts;
        for (std::size_t length = 0; length <= r.capacity; ++length) {
            texts.push_back(std::string(length, 'a'));
        }
        for (int i = 0; i < 3000; ++i) texts.push_back("t" + std::to_string(i));

        std::vector<std::vector<char>> fields;
        for (std::size_t round = 0; round < 2; ++round) {
            for (const std::string& text : texts) {
                // Different filler per round: bytes after the text are ignored.
                fields.push_back(field_of(text, r.capacity, round == 0 ? 'x' : 'y'));
            }
        }
        value_tally tally;
        for (const std::vector<char>& field : fields) tally.add(field.data(), r.capacity);
        std::vector<tally_value> values = tally.values();

        ASSERT_EQ(values.size(), texts.size());
        std::sort(values.begin(), values.end(), [](const tally_value& a, const tally_value& b) {
            return a.first_seen < b.first_seen;
        });
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(values[i].text, texts[i]);
            EXPECT_EQ(values[i].count, 2);
        }
    }
}

// A batch run counts window after window in the same record store: once
// settled, a field may be overwritten without changing what was counted.
TEST(value_tally, settled_adds_keep_their_texts_when_the_field_is_reused) {
    std::vector<char> field(50);
    value_tally tally;
    for (const char* text : {"192.0.2.1", "192.0.2.2", "192.0.2.2"}) {
        std::strcpy(field.data(), text);
        tally.add(field.data(), field.size());
        tally.settle();
    }
    std::strcpy(field.data(), "overwritten");
    std::vector<tally_value> values = tally.values();
    ASSERT_EQ(values.size(), 2u);
    std::sort(values.begin(), values.end(), [](const tally_value& a, const tally_value& b) {
        return a.first_seen < b.first_seen;
    });
    EXPECT_STREQ(values[0].text, "192.0.2.1");
    EXPECT_EQ(values[0].count, 1);
    EXPECT_STREQ(values[1].text, "192.0.2.2");
    EXPECT_EQ(values[1].count, 2);
}
