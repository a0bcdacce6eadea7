// How many threads the parallel passes may run at once (the parsing of the
// load and the deciding of a new filter's match set), and the running of a
// range of work on them. Everything else runs on the calling thread.
#ifndef VELDRASK_STORE_WORKER_THREADS_H
#define VELDRASK_STORE_WORKER_THREADS_H

#include <cstddef>
#include <functional>

#include "store/worker_pool.h"

// The most threads a pass may use unless told otherwise.
inline constexpr unsigned DEFAULT_MOST_WORKER_THREADS = 16;

// The threads a parallel pass may run, the calling thread included: at
// least 1. 1 is the single-threaded path.
unsigned worker_threads();

// Sets that number; 0 for the default: the cores this process may use, at
// most DEFAULT_MOST_WORKER_THREADS.
void set_worker_threads(unsigned threads);

// The threads of the parallel passes, started at the first call with
// worker_threads() threads (again after that number changed) and kept
// waiting between passes: fewer when the system cannot start them all. For
// the calling thread only; a task of the pool must not call it.
worker_pool& shared_worker_pool();

// Calls work(begin, end) for consecutive ranges that together cover
// [0, size), each at least `smallest` long unless the whole is shorter, at
// most one on each thread of the shared pool, the calling thread taking the
// first; returns when every range is done. `work` must not throw.
void run_in_ranges(std::size_t size, std::size_t smallest,
                   const std::function<void(std::size_t begin, std::size_t end)>& work);

#endif
