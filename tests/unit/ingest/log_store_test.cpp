/*
 * Tests the log entry store through its free functions and the globals they share: all_entries,
 * max_entries and total_entries. The tests play the loader's part, making room, writing at
 * total_entries and raising it, and check capacities, printed German messages, record bytes and
 * thread counts. A test that allocates also releases the block, because those globals outlive it.
 * Worker threads are counted from outside through /proc, and the failing allocation runs in a
 * child process because it ends the program.
 */
#include "ingest/log_store.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "store/page_prefault.h"
#include "test_support.h"

namespace {

// The threads of this process that fault in pages of the store.
int prefault_workers() {
    DIR* tasks = opendir("/proc/self/task");
    // -1 rather than 0, so that an unreadable directory cannot pass for "no workers left".
    if (tasks == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.') continue;
        // A thread may end between the listing and this open; the name then stays empty and is not
        // counted.
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string name;
        std::getline(comm, name);
        count += name == page_prefault::WORKER_NAME;
    }
    closedir(tasks);
    return count;
}

// Runs `action` on the first of the allowed cores only, or on all of them.
template <class Action>
void on_cores(bool one_core, Action action) {
    cpu_set_t allowed;
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    if (one_core) {
        cpu_set_t first;
        CPU_ZERO(&first);
        // The search ends because a running thread has at least one allowed core.
        int cpu = 0;
        while (!CPU_ISSET(cpu, &allowed)) ++cpu;
        CPU_SET(cpu, &first);
        ASSERT_EQ(sched_setaffinity(0, sizeof first, &first), 0);
    }
    action();
    // Threads started by the action inherit the narrowed mask; the caller gets its own back so
    // that later cases see all cores again.
    sched_setaffinity(0, sizeof allowed, &allowed);
}

// Asks for the largest store with far less address space than it takes,
// whatever the kernel would promise, standard output going to `path`.
void allocate_everything_into(const std::string& path) {
    // 16 GiB, against the roughly 3.8 TB that the largest store takes. The limit stays for the
    // life of the process, so this belongs in a death test's child.
    const rlimit limit{rlim_t{16} << 30, rlim_t{16} << 30};
    setrlimit(RLIMIT_AS, &limit);
    std::freopen(path.c_str(), "w", stdout);
    allocate_initial_memory(std::numeric_limits<int32_t>::max());
}

}  // namespace

class log_store : public veldrask_test {};

TEST_F(log_store, grows_by_a_tenth_with_its_messages) {
    std::string output = capture_stdout([] {
        allocate_initial_memory();
        // Each capacity is the last one times 1.1 with the fraction dropped: 1331 gives 1464.1, so
        // 1464, and that gives 1610.4, so 1610.
        const int32_t expected[] = {1100, 1210, 1331, 1464, 1610, 1771, 1948, 2142, 2356};
        for (int32_t capacity : expected) {
            // Makes the store count as full without writing any records.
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
    // Without this, a shorter output would make the subtraction below wrap around.
    ASSERT_GE(output.size(), tail.size());
    EXPECT_EQ(output.substr(output.size() - tail.size()), tail);
    EXPECT_EQ(all_entries, nullptr);
    EXPECT_EQ(max_entries, 0);
    EXPECT_EQ(total_entries, 0);
}

TEST_F(log_store, a_large_fill_keeps_every_record_and_ends_on_one_thread) {
    // Filled as the loader fills it, well past the size from which worker
    // threads fault in pages ahead, through many moves of the block.
    constexpr int32_t RECORDS = 100000;
    struct row {
        const char* why;
        bool one_core;
    };
    const row rows[] = {
        {"all cores: workers run while the store grows", false},
        {"one core: the caller's thread alone", true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        int most_workers = 0;
        // Stays -1 if the action never runs, which fails the check for 0 below.
        int workers_after = -1;
        int32_t damaged = 0;
        on_cores(r.one_core, [&] {
            capture_stdout([&] {
                allocate_initial_memory();
                for (int32_t i = 0; i < RECORDS; ++i) {
                    // Must come before the write, since the store may be full at this point.
                    mem_expand_dynamically();
                    // Neighbouring records get different bytes, so one that lands a slot off after
                    // a move shows up as damaged.
                    std::memset(&all_entries[total_entries], i % 251, sizeof(log_entry));
                    ++total_entries;
                    // Sampled 13 times, keeping the highest count, as workers need not be running
                    // at every sample.
                    if (i % 8192 == 0) most_workers = std::max(most_workers, prefault_workers());
                }
                end_store_fill();
                workers_after = prefault_workers();
                for (int32_t i = 0; i < RECORDS; ++i) {
                    const auto* bytes = reinterpret_cast<const unsigned char*>(&all_entries[i]);
                    damaged += std::count(bytes, bytes + sizeof(log_entry), i % 251) !=
                               static_cast<long>(sizeof(log_entry));
                }
                cleanup_memory();
            });
        });
        EXPECT_EQ(damaged, 0);
        EXPECT_EQ(workers_after, 0);
        // The core mask is restored by now, so the one-core case has to be asked for by itself.
        if (r.one_core || usable_cores() < 2) {
            EXPECT_EQ(most_workers, 0);
        } else {
            EXPECT_GT(most_workers, 0);
        }
    }
}

TEST_F(log_store, a_failed_first_allocation_writes_its_two_errors_alone) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer ends the process at a failed allocation itself";
#endif
    const std::string path = ::testing::TempDir() + "veldrask_first_allocation.txt";
    // The death test matches standard error only, so the messages on standard output are checked
    // through the file.
    EXPECT_EXIT(allocate_everything_into(path), ::testing::ExitedWithCode(1), "");
    EXPECT_EQ(file_text(path),
              "ERROR: Konnte 2147483647 Einträge nicht allozieren, ..\n"
              "ERROR: 3839700760836 Bytes\n");
    std::remove(path.c_str());
}

TEST_F(log_store, release_without_a_block_is_silent) {
    EXPECT_EQ(capture_stdout(cleanup_memory), "");
}

TEST(store_bytes, is_wide_enough_for_any_capacity) {
    EXPECT_EQ(store_bytes(1000), 1788000u);
    // The product, 3839700760836, does not fit in 32 bits.
    EXPECT_EQ(store_bytes(2147483647), 2147483647ull * 1788u);
}
