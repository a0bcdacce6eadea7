#include "ingest/log_store.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>

#include "console/messages.h"
#include "ingest/address_numbers.h"
#include "ingest/huge_pages.h"
#include "ingest/loaded_files.h"
#include "ingest/long_texts.h"
#include "ingest/page_prefault.h"

log_entry* all_entries = nullptr;
int32_t max_entries = 0;
int32_t total_entries = 0;

namespace {

constexpr char MSG_ALLOC_FAILED[] = "ERROR: Konnte %d Einträge nicht allozieren, ..\n";
constexpr char MSG_ALLOC_BYTES[] = "ERROR: %lu Bytes\n";
constexpr char MSG_ALLOCATED[] = "Speicher erfolgreich alloziert für %d Log-Einträge (%lu Bytes)\n";
constexpr char MSG_GROWING[] =
    "Dynamische Speichererweiterung von %d auf %d Einträge um Faktor %f\n";
constexpr char MSG_GROW_FAILED[] =
    "ERROR: Speicher konnte nicht auf %d Einträge erweitert werden, ..\n";
constexpr char MSG_GROW_BYTES[] = "ERROR: Benötigter Speicher: %lu Bytes\n";
constexpr char MSG_GROWN[] = "Speicher erfolgreich erweitert auf %lu Bytes\n";
constexpr char MSG_RELEASE[] = "%lu Bytes Speicher werden freigegeben\n";
constexpr char MSG_FATAL_END[] =
    "Programmende. Speicher wird freigegeben und mit NULL überschrieben.";

unsigned long printed_bytes(int32_t count) {
    return static_cast<unsigned long>(store_bytes(count));
}

// The capacity after one growth step, held inside the 32-bit range.
int32_t grown_capacity(int32_t capacity) {
    double grown = capacity * GROWTH_FACTOR;
    if (grown >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    return static_cast<int32_t>(grown);
}

// While loading, worker threads fault in the store's pages just ahead of
// the record being written, once the store is this large and there is more
// than one core: the load would otherwise wait for the kernel to provide
// each fresh page, which after a pause takes longer than the parsing.
constexpr uint64_t PREFAULT_FROM_BYTES = uint64_t{16} << 20;
constexpr unsigned MOST_PREFAULT_WORKERS = 8;
// Records between two reports of the write position to the workers.
constexpr int32_t PREFAULT_REPORT_STEP = (1 << 20) / static_cast<int32_t>(LOG_ENTRY_SIZE);

std::unique_ptr<page_prefault> prefault;
int32_t next_prefault_report = std::numeric_limits<int32_t>::max();

// The record count at which the workers hear of the write position next.
int32_t report_after(int32_t records) {
    constexpr int32_t LAST = std::numeric_limits<int32_t>::max();
    return records > LAST - PREFAULT_REPORT_STEP ? LAST : records + PREFAULT_REPORT_STEP;
}

// Starts the workers once the store is large enough, and points them at
// the block as it is now.
void prefault_store() {
    if (prefault == nullptr) {
        if (store_bytes(max_entries) < PREFAULT_FROM_BYTES) return;
        unsigned cores = usable_cores();
        if (cores < 2) return;
        prefault = std::make_unique<page_prefault>(std::min(cores - 1, MOST_PREFAULT_WORKERS));
    }
    prefault->use_block(reinterpret_cast<char*>(all_entries), store_bytes(max_entries),
                        store_bytes(total_entries));
    next_prefault_report = report_after(total_entries);
}

void report_write_position() {
    prefault->advance(store_bytes(total_entries));
    next_prefault_report = report_after(total_entries);
}

}  // namespace

uint64_t store_bytes(int32_t count) {
    return static_cast<uint64_t>(count < 0 ? 0 : count) * LOG_ENTRY_SIZE;
}

void allocate_initial_memory(int32_t capacity) {
    max_entries = capacity;
    all_entries = static_cast<log_entry*>(std::malloc(store_bytes(capacity)));
    if (all_entries == nullptr) {
        max_entries = 0;
        report_error(MSG_ALLOC_FAILED, capacity);
        report_error(MSG_ALLOC_BYTES, printed_bytes(capacity));
        std::exit(1);
    }
    report_info(MSG_ALLOCATED, capacity, printed_bytes(capacity));
}

void mem_expand_dynamically() {
    if (total_entries < max_entries) {
        if (total_entries >= next_prefault_report) report_write_position();
        return;
    }

    int32_t old_capacity = max_entries;
    int32_t new_capacity = grown_capacity(old_capacity);
    report_info(MSG_GROWING, old_capacity, new_capacity, GROWTH_FACTOR);
    // No worker may touch the block while realloc moves it.
    if (prefault != nullptr) prefault->pause();
    void* grown = new_capacity > old_capacity ? std::realloc(all_entries, store_bytes(new_capacity))
                                              : nullptr;
    if (grown == nullptr) {
        report_error(MSG_GROW_FAILED, new_capacity);
        report_error(MSG_GROW_BYTES, printed_bytes(new_capacity));
        cleanup_and_exit();
    }
    // The block is filled front to back while loading.
    advise_huge_pages(grown, store_bytes(new_capacity));
    all_entries = static_cast<log_entry*>(grown);
    max_entries = new_capacity;
    prefault_store();
    report_info(MSG_GROWN, printed_bytes(new_capacity));
}

void discard_entries() {
    total_entries = 0;
    release_long_texts();
    forget_address_numbers();
}

void end_store_fill() {
    prefault.reset();
    next_prefault_report = std::numeric_limits<int32_t>::max();
}

void cleanup_memory() {
    end_store_fill();
    if (all_entries != nullptr) {
        report_info(MSG_RELEASE, printed_bytes(max_entries));
        std::free(all_entries);
        all_entries = nullptr;
    }
    release_long_texts();
    forget_address_numbers();
    max_entries = 0;
    total_entries = 0;
    forget_loaded_files();
}

void cleanup_and_exit() {
    report_info("%s\n", MSG_FATAL_END);
    cleanup_memory();
    std::exit(1);
}
