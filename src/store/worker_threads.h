// How many threads the parallel passes may run at once: the parsing of the
// load and the deciding of a new filter's match set. Everything else runs
// on the calling thread.
#ifndef VELDRASK_STORE_WORKER_THREADS_H
#define VELDRASK_STORE_WORKER_THREADS_H

// The most threads a pass may use unless told otherwise.
inline constexpr unsigned DEFAULT_MOST_WORKER_THREADS = 16;

// The threads a parallel pass may run, the calling thread included: at
// least 1. 1 is the single-threaded path.
unsigned worker_threads();

// Sets that number; 0 for the default: the cores this process may use, at
// most DEFAULT_MOST_WORKER_THREADS.
void set_worker_threads(unsigned threads);

#endif
