#include "store/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

namespace {

// The process's mapped address space in KiB.
long mapped_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmSize:", 0) == 0) return std::stol(line.substr(7));
    }
    return -1;
}

}  // namespace

// A block of a size that is no multiple of a page (a table of any number of
// slots) starts on a huge page, and unmapping it gives back all that was
// mapped for it, margin included.
TEST(map_block, an_odd_sized_block_is_aligned_and_given_back_whole) {
    constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
    const std::size_t bytes = 3 * HUGE_PAGE + 32 * 37;
    const long before = mapped_kib();
    for (int round = 0; round < 20; ++round) {
        void* block = map_block(bytes);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % HUGE_PAGE, 0u);
        static_cast<char*>(block)[bytes - 1] = 1;
        unmap_block(block, bytes);
    }
    EXPECT_EQ(mapped_kib(), before);
}
