// The floor of the parallel load: faults in a fresh block of BYTES bytes,
// the store the load of the same records ends with, from THREADS threads,
// each writing every page of its share, and frees it. It reads no log, so
// its time is what the kernel needs to provide the store's memory.
//
//   fault_store BYTES THREADS

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: fault_store BYTES THREADS\n");
        return 2;
    }
    const std::size_t bytes = std::strtoull(argv[1], nullptr, 10);
    const unsigned threads = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));
    auto* block = static_cast<char*>(std::malloc(bytes));
    if (block == nullptr || threads == 0) return 1;
    // The same advice the store's growth gives.
    madvise(block, bytes, MADV_HUGEPAGE);
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    std::vector<std::thread> workers;
    for (unsigned k = 0; k < threads; ++k) {
        workers.emplace_back([=] {
            const std::size_t begin = bytes / threads * k;
            const std::size_t end = k + 1 == threads ? bytes : bytes / threads * (k + 1);
            for (std::size_t at = begin; at < end; at += page) block[at] = 1;
        });
    }
    for (std::thread& worker : workers) worker.join();
    std::printf("%d\n", block[bytes / 2]);
    std::free(block);
    return 0;
}
