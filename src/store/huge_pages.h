#ifndef VELDRASK_STORE_HUGE_PAGES_H
#define VELDRASK_STORE_HUGE_PAGES_H

#include <cstddef>

// Asks the kernel to back the pages of the `bytes` bytes at `block` with
// transparent huge pages, which cut the page faults and address-translation
// misses of a large block several times over. Advice only: the memory and
// its contents are unchanged, and a refusal is not reported.
void advise_huge_pages(void* block, std::size_t bytes);

// Maps `bytes` bytes of fresh zero pages, each faulted in when first used,
// or returns nullptr. A block of a huge page or more starts on a huge page
// and is advised to use them: a huge page can only back a whole aligned
// one. Given back by unmap_block with the same size.
void* map_block(std::size_t bytes);
void unmap_block(void* block, std::size_t bytes);

#endif
