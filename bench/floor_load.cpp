// The floor of loading: reads a file in 1 MiB blocks as the loader does and
// copies each line into a fresh 1788-byte slot of one block that grows by 1.1
// with realloc and asks for huge pages the way the record store does. It
// parses nothing, so the time it takes is what the design itself costs.
//
//   floor_load FILE

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t SLOT_SIZE = 1788;
constexpr int32_t INITIAL_SLOTS = 1000;
constexpr double GROWTH = 1.1;
constexpr std::size_t BLOCK = 1u << 20;

void advise_huge_pages(void* block, std::size_t bytes) {
    // The advice covers every page of the block, so that the kernel keeps
    // one mapping for it: a mapping split by advice on a part of it cannot
    // be moved by the next realloc, which then copies the whole store.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto begin = reinterpret_cast<std::uintptr_t>(block) & ~(page - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

struct slot_block {
    char* slots = nullptr;
    int32_t capacity = 0;
    int32_t used = 0;

    bool make_room() {
        if (used < capacity) return true;
        auto grown = static_cast<int32_t>(capacity * GROWTH);
        void* larger = std::realloc(slots, static_cast<std::size_t>(grown) * SLOT_SIZE);
        if (larger == nullptr) return false;
        advise_huge_pages(larger, static_cast<std::size_t>(grown) * SLOT_SIZE);
        slots = static_cast<char*>(larger);
        capacity = grown;
        return true;
    }

    void store(const char* line, std::size_t length) {
        std::memcpy(slots + static_cast<std::size_t>(used) * SLOT_SIZE, line,
                    length < SLOT_SIZE ? length : SLOT_SIZE);
        ++used;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argc > 0 ? argv[0] : "floor_load");
        return 2;
    }
    std::FILE* file = std::fopen(argv[1], "r");
    slot_block block;
    block.slots = static_cast<char*>(std::malloc(INITIAL_SLOTS * SLOT_SIZE));
    block.capacity = INITIAL_SLOTS;
    char* buffer = static_cast<char*>(std::malloc(BLOCK));
    if (file == nullptr || block.slots == nullptr || buffer == nullptr) return 1;

    std::size_t kept = 0;  // bytes of an unfinished line at the front of the buffer
    for (;;) {
        std::size_t got = std::fread(buffer + kept, 1, BLOCK - kept, file);
        std::size_t end = kept + got;
        std::size_t begin = 0;
        while (const void* newline = std::memchr(buffer + begin, '\n', end - begin)) {
            std::size_t next =
                static_cast<std::size_t>(static_cast<const char*>(newline) - buffer) + 1;
            if (!block.make_room()) return 1;
            block.store(buffer + begin, next - begin);
            begin = next;
        }
        if (got == 0) {
            if (end > begin) {
                if (!block.make_room()) return 1;
                block.store(buffer + begin, end - begin);
            }
            break;
        }
        kept = end - begin;
        if (kept == BLOCK) kept = 0;  // a line longer than the buffer: keep only its tail
        std::memmove(buffer, buffer + begin, kept);
    }
    bool failed = std::ferror(file) != 0;
    std::fclose(file);
    std::printf("%d lines in %d slots\n", block.used, block.capacity);
    std::free(buffer);
    std::free(block.slots);
    return failed ? 1 : 0;
}
