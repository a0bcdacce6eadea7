#include "store/page_prefault.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t MIB = std::size_t{1} << 20;
constexpr unsigned WORKERS = 4;

// A fresh anonymous mapping in small pages, so that each page is resident
// exactly when it was faulted in.
class mapping {
   public:
    explicit mapping(std::size_t bytes) : bytes_(bytes) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        block_ = p == MAP_FAILED ? nullptr : static_cast<char*>(p);
        if (block_ != nullptr) madvise(block_, bytes, MADV_NOHUGEPAGE);
    }
    ~mapping() { release(); }
    mapping(const mapping&) = delete;
    mapping& operator=(const mapping&) = delete;

    char* block() const { return block_; }
    void release() {
        if (block_ != nullptr) munmap(block_, bytes_);
        block_ = nullptr;
    }

    // Whether each page of [from, to) is resident; `from` is on a page
    // boundary.
    std::vector<bool> resident(std::size_t from, std::size_t to) const {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        std::vector<unsigned char> flags((to - from + page - 1) / page);
        mincore(block_ + from, to - from, flags.data());
        std::vector<bool> result;
        for (unsigned char flag : flags) result.push_back((flag & 1) != 0);
        return result;
    }
    bool all_resident(std::size_t from, std::size_t to) const {
        std::vector<bool> pages = resident(from, to);
        return std::all_of(pages.begin(), pages.end(), [](bool r) { return r; });
    }
    bool none_resident(std::size_t from, std::size_t to) const {
        std::vector<bool> pages = resident(from, to);
        return std::none_of(pages.begin(), pages.end(), [](bool r) { return r; });
    }

   private:
    std::size_t bytes_;
    char* block_ = nullptr;
};

// Waits up to a generous deadline for the workers to reach a state.
template <class Done>
bool eventually(Done done) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

TEST(page_prefault, faults_in_the_window_ahead_and_nothing_past_it) {
    // The window ends AHEAD_BYTES past the written part on a 2 MiB
    // boundary, so that its last 2 MiB may stay out, or at the block's end,
    // where every whole page of the block is faulted in.
    constexpr std::size_t AHEAD = page_prefault::AHEAD_BYTES;
    struct row {
        const char* why;
        std::size_t block_bytes;
        std::size_t written;
        std::size_t may_stay_out;  // before the window's end
    };
    const row rows[] = {
        {"a large block: the window stops AHEAD_BYTES past the written part", AHEAD * 4, 8 * MIB,
         2 * MIB},
        {"a small block: the window stops at its end", 16 * MIB + 12345, 1 * MIB, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.why);
        const std::size_t mapped = r.block_bytes + AHEAD;  // room past the block
        mapping memory(mapped);
        ASSERT_NE(memory.block(), nullptr);
        std::memset(memory.block(), 'w', r.written);
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        std::size_t window_end = std::min(r.block_bytes, r.written + AHEAD);
        window_end -= window_end % page;
        {
            page_prefault prefault(WORKERS);
            prefault.use_block(memory.block(), r.block_bytes, r.written);
            EXPECT_TRUE(eventually(
                [&] { return memory.all_resident(r.written, window_end - r.may_stay_out); }));
        }
        EXPECT_TRUE(memory.none_resident(window_end, mapped));
        // Faulting in changes no byte.
        const char* begin = memory.block();
        EXPECT_EQ(std::count(begin, begin + r.written, 'w'), static_cast<long>(r.written));
        EXPECT_EQ(std::count(begin + r.written, begin + window_end, '\0'),
                  static_cast<long>(window_end - r.written));
    }
}

TEST(page_prefault, follows_the_writer_and_a_moved_block) {
    constexpr std::size_t AHEAD = page_prefault::AHEAD_BYTES;
    const std::size_t bytes = AHEAD * 4;
    mapping first(bytes);
    mapping second(bytes);
    ASSERT_NE(first.block(), nullptr);
    ASSERT_NE(second.block(), nullptr);
    page_prefault prefault(WORKERS);
    // The writer fills [from, to) of a block while the workers run ahead.
    auto fill = [&prefault](char* block, std::size_t from, std::size_t to) {
        for (std::size_t written = from; written < to; written += MIB) {
            std::memset(block + written, 'a', MIB);
            prefault.advance(written + MIB);
        }
    };

    prefault.use_block(first.block(), bytes, 0);
    fill(first.block(), 0, AHEAD);
    EXPECT_TRUE(eventually([&] { return first.all_resident(AHEAD, 2 * AHEAD - 2 * MIB); }));

    // The block moves, copied as realloc copies a block it cannot extend,
    // so what was present is present in the new one. After pause no worker
    // touches the old block, which is unmapped: a worker that did would
    // meet unmapped memory, take it for a refusal and stop working, and the
    // new block would not be faulted in ahead of the writer.
    prefault.pause();
    std::memcpy(second.block(), first.block(), 2 * AHEAD);
    first.release();
    prefault.use_block(second.block(), bytes, AHEAD);
    fill(second.block(), AHEAD, 2 * AHEAD);
    EXPECT_TRUE(eventually([&] { return second.all_resident(2 * AHEAD, 3 * AHEAD - 2 * MIB); }));
    EXPECT_TRUE(second.none_resident(3 * AHEAD, bytes));
    EXPECT_EQ(std::count(second.block(), second.block() + 2 * AHEAD, 'a'),
              static_cast<long>(2 * AHEAD));
}
