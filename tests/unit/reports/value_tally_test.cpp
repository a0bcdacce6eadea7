#include "reports/value_tally.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "ingest/byte_block.h"

namespace {

// A field of `capacity` bytes holding `text`, then its terminator (if it
// fits), then filler bytes that must not count.
std::vector<char> field_of(const std::string& text, std::size_t capacity, char filler) {
    std::vector<char> field(capacity, filler);
    std::memcpy(field.data(), text.data(), text.size());
    if (text.size() < capacity) field[text.size()] = '\0';
    return field;
}

struct counted {
    std::string text;
    int32_t count;
};

// The distinct texts of `adds` with their counts, in order of first appearance.
std::vector<counted> reference_count(const std::vector<std::string>& adds) {
    std::vector<counted> found;
    std::map<std::string, std::size_t> position;
    for (const std::string& text : adds) {
        auto [at, is_new] = position.try_emplace(text, found.size());
        if (is_new) found.push_back(counted{text, 0});
        ++found[at->second].count;
    }
    return found;
}

std::vector<std::string> numbered(const std::string& prefix, int first, int count) {
    std::vector<std::string> texts;
    for (int i = first; i < first + count; ++i) texts.push_back(prefix + std::to_string(i));
    return texts;
}

// `texts` added `rounds` times, round after round.
std::vector<std::string> repeated(const std::vector<std::string>& texts, int rounds) {
    std::vector<std::string> adds;
    for (int round = 0; round < rounds; ++round)
        adds.insert(adds.end(), texts.begin(), texts.end());
    return adds;
}

// The values of a finished count in the order their texts first appeared.
std::span<tally_value> in_first_seen_order(value_tally& tally) {
    std::span<tally_value> values = tally.values();
    std::sort(values.begin(), values.end(), [](const tally_value& a, const tally_value& b) {
        return a.first_seen < b.first_seen;
    });
    return values;
}

}  // namespace

TEST(value_tally, counts_and_numbers_each_text_once_across_growth_and_lengths) {
    struct row {
        const char* why;
        std::size_t capacity;
        tally_slots slots;
    };
    const row rows[] = {
        {"address-sized field: whole words, then a byte tail", 50, tally_slots::narrow},
        {"agent-sized field: whole words only", 256, tally_slots::narrow},
        {"address-sized field in wide slots", 50, tally_slots::wide},
        {"agent-sized field in wide slots", 256, tally_slots::wide},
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
        // Every third add asks for its text's number.
        value_tally tally(r.slots);
        std::vector<uint32_t> numbers(fields.size(), UINT32_MAX);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i % 3 == 0) {
                tally.add_numbered(fields[i].data(), r.capacity, numbers[i]);
            } else {
                tally.add(fields[i].data(), r.capacity);
            }
        }
        std::span<tally_value> values = in_first_seen_order(tally);

        ASSERT_EQ(values.size(), texts.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            EXPECT_EQ(values[i].text, texts[i]);
            EXPECT_EQ(values[i].count, 2);
            EXPECT_EQ(values[i].first_seen, i);
        }
        for (std::size_t i = 0; i < fields.size(); i += 3) {
            EXPECT_EQ(numbers[i], i % texts.size()) << texts[i % texts.size()];
        }
    }
}

TEST(value_tally, a_text_counts_as_one_whatever_its_field_and_way_in) {
    // Texts around the two words a narrow slot holds and the six of a wide
    // one, each in fields just as long (no terminator), one byte longer, and
    // of the address and agent fields' sizes, and given with their length,
    // with nothing or a block of filler readable past them: every way in
    // must meet the same value, in either slots.
    for (tally_slots slots : {tally_slots::narrow, tally_slots::wide}) {
        for (std::size_t length : {0, 1, 7, 8, 9, 15, 16, 17, 24, 40, 47, 48, 49, 64, 300}) {
            SCOPED_TRACE(testing::Message() << "length " << length << " in "
                                            << (slots == tally_slots::wide ? "wide" : "narrow"));
            std::string text;
            for (std::size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
            const std::size_t capacities[] = {length, length + 1, 50, 256};
            std::vector<std::vector<char>> fields;
            for (std::size_t capacity : capacities) {
                if (capacity > 0 && capacity >= length)
                    fields.push_back(field_of(text, capacity, 'z'));
            }
            // The text given with its length, filler right after it.
            const std::string padded = text + std::string(BLOCK_BYTES, 'z');
            value_tally tally(slots);
            int32_t adds = 0;
            for (const std::vector<char>& field : fields) {
                tally.add(field.data(), field.size());
                ++adds;
                if (tally.add_unless_full(field.data(), field.size())) ++adds;
            }
            tally.add_text(text.data(), length, length);
            tally.add_text(padded.data(), length, padded.size());
            adds += 2;
            std::span<tally_value> values = tally.values();
            ASSERT_EQ(values.size(), 1u);
            EXPECT_EQ(values[0].text, text);
            EXPECT_EQ(values[0].count, adds);
        }
    }
}

TEST(value_tally, a_field_its_text_fills_is_left_to_the_caller) {
    // A text that fills its field but for the last byte may be the start of
    // a longer one: it is not counted, and nothing of it stays in the count.
    struct row {
        const char* why;
        std::size_t length;
        std::size_t capacity;
        bool counted;
    };
    const row rows[] = {
        {"room for the terminator and a byte more", 62, 64, true},
        {"the text and its terminator fill the field", 63, 64, false},
        {"no terminator", 64, 64, false},
        {"a field shorter than a slot", 5, 7, true},
        {"a short field filled", 6, 7, false},
        {"an empty field", 0, 1, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        const std::string text(r.length, 'u');
        const std::vector<char> field = field_of(text, r.capacity, 'z');
        value_tally tally(tally_slots::wide);
        EXPECT_EQ(tally.add_unless_full(field.data(), field.size()), r.counted);
        tally.add("other", 6);
        std::span<tally_value> values = in_first_seen_order(tally);
        ASSERT_EQ(values.size(), r.counted ? 2u : 1u);
        EXPECT_STREQ(values.back().text, "other");
        EXPECT_EQ(values.back().first_seen, r.counted ? 1u : 0u);
    }
}

TEST(value_tally, a_reset_tally_counts_as_a_new_one) {
    // One tally through every count in turn, as the rankings use it: each
    // count must see nothing of the ones before, whichever way the table
    // was cleared and whatever part of it is in use.
    const std::string long_text(9u << 20, 'L');  // longer than a block of copies
    struct row {
        const char* why;
        std::size_t expected_adds;
        std::vector<std::string> adds;
        tally_slots slots = tally_slots::narrow;
    };
    // Each count is followed by the same count again: the same texts in the
    // same order land in the same slots and copies, where a slot left over
    // would find them. The first table holds 32768 texts.
    const std::vector<std::string> many = repeated(numbered("a", 0, 40000), 2);
    const std::vector<std::string> few = repeated(numbered("b", 0, 400), 2);
    const std::vector<std::string> dense = repeated(numbered("f", 0, 10000), 2);
    const std::vector<std::string> copied =
        repeated(numbered("a text of two words or more ", 0, 5000), 2);
    const std::vector<std::string> sized = repeated(numbered("d", 0, 50000), 2);
    const std::vector<std::string> paths =
        repeated(numbered("/a/path/of/some/length/", 0, 40000), 2);
    const row rows[] = {
        {"out of the first table into one sized for the expected adds", 1000000, many},
        {"the same again, after that table was cleared", 1000000, many},
        {"a few texts, in the first table only", 1000000, few},
        {"the same again, after their slots were cleared one by one", 1000000, few},
        {"the first table over an eighth full", 1000000, dense},
        {"the same again, after the first table was cleared at once", 1000000, dense},
        {"texts kept as copies beside the table", 1000000, copied},
        {"the same again, into the blocks of copies kept", 1000000, copied},
        {"the kept sized table lends the slots the expected adds need", 50000, sized},
        {"the same again, after those slots were cleared", 50000, sized},
        {"more texts than expected: the table grows past its size", 10,
         repeated(numbered("e", 0, 150000), 2)},
        {"a text longer than a block, after short ones",
         100,
         {"short", long_text, "short", long_text + "!", long_text}},
        {"a long text first: the kept block is too small and is replaced",
         100,
         {long_text + long_text, "x", long_text + long_text}},
        {"paths in wide slots, out of the first table", 1000000, paths, tally_slots::wide},
        {"the same again, after the wide table was cleared", 1000000, paths, tally_slots::wide},
        {"the same paths in narrow slots, as copies", 1000000, paths},
        {"short and copied texts in wide slots", 1000000, many, tally_slots::wide},
        {"a few in wide slots, cleared one by one", 1000000, few, tally_slots::wide},
        {"the same again", 1000000, few, tally_slots::wide},
        {"a long text in a wide slot",
         100,
         {long_text, "short", long_text + "!", long_text},
         tally_slots::wide},
        {"nothing added", 0, {}},
    };
    value_tally tally;
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        std::vector<std::vector<char>> fields;
        for (const std::string& text : r.adds)
            fields.push_back(field_of(text, text.size() + 8, 'x'));
        tally.reset(r.expected_adds, r.slots);
        for (const std::vector<char>& field : fields) tally.add(field.data(), field.size());
        std::span<tally_value> values = in_first_seen_order(tally);

        std::vector<counted> expected = reference_count(r.adds);
        ASSERT_EQ(values.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(values[i].text, expected[i].text);
            EXPECT_EQ(values[i].count, expected[i].count);
            EXPECT_EQ(values[i].first_seen, i);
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
    std::span<tally_value> values = in_first_seen_order(tally);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_STREQ(values[0].text, "192.0.2.1");
    EXPECT_EQ(values[0].count, 1);
    EXPECT_STREQ(values[1].text, "192.0.2.2");
    EXPECT_EQ(values[1].count, 2);
}
