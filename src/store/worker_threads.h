// How many threads the parallel passes may run at once (the parsing of the
// load and the deciding of a new filter's match set), and the running of a
// range of work on them. Everything else runs on the calling thread.
#ifndef VELDRASK_STORE_WORKER_THREADS_H
#define VELDRASK_STORE_WORKER_THREADS_H

#include <cstddef>
#include <functional>

// The most threads a pass may use unless told otherwise.
inline constexpr unsigned DEFAULT_MOST_WORKER_THREADS = 16;

// The threads a parallel pass may run, the calling thread included: at
// least 1. 1 is the single-threaded path.
unsigned worker_threads();

// Sets that number; 0 for the default: the cores this process may use, at
// most DEFAULT_MOST_WORKER_THREADS.
void set_worker_threads(unsigned threads);

// Calls work(begin, end) for consecutive ranges that together cover
// [0, size), each at least `smallest` long unless the whole is shorter, at
// most worker_threads() of them, one on each thread, the calling thread
// taking the first; returns when every range is done. A thread that cannot
// be started leaves its range to the calling thread. `work` must not throw.
void run_in_ranges(std::size_t size, std::size_t smallest,
                   const std::function<void(std::size_t begin, std::size_t end)>& work);

#endif
