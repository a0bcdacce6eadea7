#include "store/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

// The size of a transparent huge page on x86-64 (and on arm64 with 4 KiB
// pages).
constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;

// `value` rounded up to a multiple of `unit`, a power of two.
std::uintptr_t round_up(std::uintptr_t value, std::uintptr_t unit) {
    return (value + unit - 1) & ~(unit - 1);
}

std::uintptr_t page_size() {
    return static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
}

}  // namespace

void advise_huge_pages(void* block, std::size_t bytes) {
    // The advice covers every page the block touches, so that the kernel
    // keeps one mapping for it: a mapping split by advice on a part of it
    // cannot be moved by the next realloc, which then copies the whole block.
    const std::uintptr_t page = page_size();
    const auto begin = reinterpret_cast<std::uintptr_t>(block) & ~(page - 1);
    const std::uintptr_t end = round_up(reinterpret_cast<std::uintptr_t>(block) + bytes, page);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

// A large block is mapped a huge page longer than asked, and what lies
// before the first huge-page boundary and after the block's last page is
// given back; munmap takes only whole pages.
void* map_block(std::size_t bytes) {
    const std::size_t slack = bytes >= HUGE_PAGE ? HUGE_PAGE : 0;
    void* mapped =
        mmap(nullptr, bytes + slack, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    if (slack == 0) return mapped;
    const std::uintptr_t kept = round_up(bytes, page_size());
    const auto first = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = round_up(first, HUGE_PAGE);
    if (aligned > first) munmap(mapped, aligned - first);
    // The mapping ends `slack` bytes after the block's last page.
    munmap(reinterpret_cast<void*>(aligned + kept), first + slack - aligned);
    void* block = reinterpret_cast<void*>(aligned);
    advise_huge_pages(block, bytes);
    return block;
}

void unmap_block(void* block, std::size_t bytes) {
    munmap(block, bytes);
}
