#include "ingest/log_store.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "ingest/huge_pages.h"
#include "ingest/load_progress.h"

log_entry* all_entries = nullptr;
int32_t max_entries = 0;
int32_t total_entries = 0;

namespace {

constexpr char MSG_ALLOC_FAILED[] = "ERROR: Konnte %d Einträge nicht allozieren, ..\n";
constexpr char MSG_ALLOC_BYTES[] = "ERROR: %lu Bytes\n";
constexpr char MSG_ALLOCATED[] = "Speicher erfolgreich alloziert für %d Log-Einträge (%lu Bytes)\n";
constexpr char MSG_GROWING[] = "Dynamische Speichererweiterung von %d auf %d Einträge um Faktor %f\n";
constexpr char MSG_GROW_FAILED[] =
    "ERROR: Speicher konnte nicht auf %d Einträge erweitert werden, ..\n";
constexpr char MSG_GROW_BYTES[] = "ERROR: Benötigter Speicher: %lu Bytes\n";
constexpr char MSG_GROWN[] = "Speicher erfolgreich erweitert auf %lu Bytes\n";
constexpr char MSG_RELEASE[] = "%lu Bytes Speicher werden freigegeben\n";
constexpr char MSG_FATAL_END[] = "Programmende. Speicher wird freigegeben und mit NULL überschrieben.";

unsigned long printed_bytes(int32_t count) { return static_cast<unsigned long>(store_bytes(count)); }

// The capacity after one growth step, held inside the 32-bit range.
int32_t grown_capacity(int32_t capacity) {
    double grown = capacity * GROWTH_FACTOR;
    if (grown >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(grown);
}

}  // namespace

uint64_t store_bytes(int32_t count) {
    return static_cast<uint64_t>(count < 0 ? 0 : count) * LOG_ENTRY_SIZE;
}

void allocate_initial_memory() {
    max_entries = INITIAL_CAPACITY;
    all_entries = static_cast<log_entry*>(std::malloc(store_bytes(INITIAL_CAPACITY)));
    if (all_entries == nullptr) {
        max_entries = 0;
        std::printf(MSG_ALLOC_FAILED, INITIAL_CAPACITY);
        std::printf(MSG_ALLOC_BYTES, printed_bytes(INITIAL_CAPACITY));
        std::exit(1);
    }
    std::printf(MSG_ALLOCATED, INITIAL_CAPACITY, printed_bytes(INITIAL_CAPACITY));
}

void mem_expand_dynamically() {
    if (total_entries < max_entries) return;

    clear_progress_line();
    int32_t old_capacity = max_entries;
    int32_t new_capacity = grown_capacity(old_capacity);
    std::printf(MSG_GROWING, old_capacity, new_capacity, GROWTH_FACTOR);
    void* grown = new_capacity > old_capacity
                      ? std::realloc(all_entries, store_bytes(new_capacity))
                      : nullptr;
    if (grown == nullptr) {
        std::printf(MSG_GROW_FAILED, new_capacity);
        std::printf(MSG_GROW_BYTES, printed_bytes(new_capacity));
        cleanup_and_exit();
    }
    // The block is filled front to back while loading.
    advise_huge_pages(grown, store_bytes(new_capacity));
    all_entries = static_cast<log_entry*>(grown);
    max_entries = new_capacity;
    std::printf(MSG_GROWN, printed_bytes(new_capacity));
}

void cleanup_memory() {
    if (all_entries != nullptr) {
        std::printf(MSG_RELEASE, printed_bytes(max_entries));
        std::free(all_entries);
        all_entries = nullptr;
    }
    max_entries = 0;
    total_entries = 0;
}

void cleanup_and_exit() {
    clear_progress_line();
    std::puts(MSG_FATAL_END);
    cleanup_memory();
    std::exit(1);
}
