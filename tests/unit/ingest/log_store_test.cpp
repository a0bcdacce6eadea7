#include "ingest/log_store.h"

#include <gtest/gtest.h>

#include <string>

#include "test_support.h"

class log_store : public veldrask_test {};

TEST_F(log_store, grows_by_a_tenth_with_its_messages) {
    std::string output = capture_stdout([] {
        allocate_initial_memory();
        const int32_t expected[] = {1100, 1210, 1331, 1464, 1610, 1771, 1948, 2142, 2356};
        for (int32_t capacity : expected) {
            total_entries = max_entries;
            mem_expand_dynamically();
            EXPECT_EQ(max_entries, capacity);
        }
        total_entries = max_entries - 1;
        mem_expand_dynamically();  // room left: nothing happens
        EXPECT_EQ(max_entries, 2356);
        cleanup_memory();
    });
    const std::string head =
        "Speicher erfolgreich alloziert für 1000 Log-Einträge (1788000 Bytes)\n"
        "Dynamische Speichererweiterung von 1000 auf 1100 Einträge um Faktor 1.100000\n"
        "Speicher erfolgreich erweitert auf 1966800 Bytes\n"
        "Dynamische Speichererweiterung von 1100 auf 1210 Einträge um Faktor 1.100000\n";
    EXPECT_EQ(output.substr(0, head.size()), head);
    const std::string tail =
        "Speicher erfolgreich erweitert auf 4212528 Bytes\n"
        "4212528 Bytes Speicher werden freigegeben\n";
    ASSERT_GE(output.size(), tail.size());
    EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
    EXPECT_EQ(all_entries, nullptr);
    EXPECT_EQ(max_entries, 0);
    EXPECT_EQ(total_entries, 0);
}

TEST_F(log_store, release_without_a_block_is_silent) {
    EXPECT_EQ(capture_stdout(cleanup_memory), "");
}

TEST(store_bytes, is_wide_enough_for_any_capacity) {
    EXPECT_EQ(store_bytes(1000), 1788000u);
    EXPECT_EQ(store_bytes(2147483647), 2147483647ull * 1788u);
}
