#ifndef VELDRASK_INGEST_LOG_STORE_H
#define VELDRASK_INGEST_LOG_STORE_H

#include <cstdint>

#include "ingest/log_entry.h"

// The record store: one contiguous block of records, filled once while
// loading and only read afterwards. Written only by this unit and the loader.
extern log_entry* all_entries;  // null before allocation and after release
extern int32_t max_entries;     // capacity of the block
extern int32_t total_entries;   // records filled, 0 <= total_entries <= max_entries

inline constexpr int32_t INITIAL_CAPACITY = 1000;
inline constexpr double GROWTH_FACTOR = 1.1;

// Bytes that `count` records occupy; every memory figure the program prints.
uint64_t store_bytes(int32_t count);

// Creates the store for `capacity` records and reports it. On failure
// writes the two allocation errors and ends through cleanup_and_exit, which
// then holds no store and writes nothing more.
void allocate_initial_memory(int32_t capacity = INITIAL_CAPACITY);

// Makes room for one more record when the store is full, growing it by
// GROWTH_FACTOR with its messages. On failure ends through cleanup_and_exit.
// Called before each record is written; while a large store is filled,
// worker threads fault in its pages just ahead of the record, never past
// the capacity.
void mem_expand_dynamically();

// Forgets every record and the long texts kept beside them, but keeps the
// block, so that it is filled again from index 0.
void discard_entries();

// Ends the filling of the store: stops and joins the worker threads, so
// that only the calling thread runs. Safe to call more than once.
void end_store_fill();

// Releases the store (with its message when a block is held) and the long
// texts kept beside it, zeroes both counts and forgets the files loaded.
// Safe to call more than once.
void cleanup_memory();

// Writes the end line when a store is held, releases everything as
// cleanup_memory does and ends the process with status 1.
[[noreturn]] void cleanup_and_exit();

#endif
