#include "ingest/huge_pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

void advise_huge_pages(void* block, std::size_t bytes) {
    // The advice covers every page the block touches, so that the kernel
    // keeps one mapping for it: a mapping split by advice on a part of it
    // cannot be moved by the next realloc, which then copies the whole block.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto begin = reinterpret_cast<std::uintptr_t>(block) & ~(page - 1);
    auto end = (reinterpret_cast<std::uintptr_t>(block) + bytes + page - 1) & ~(page - 1);
    madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}
