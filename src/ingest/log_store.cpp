/*
 * Holds the log records in one malloc'd block that grows by a factor when full, and releases it
 * with everything tied to it. The loader calls allocate_initial_memory once, then
 * mem_expand_dynamically before each record, and end_store_fill when filling is over. The block
 * pointer, capacity and count are shared globals, so a pointer into the block may not outlive a
 * growth step. A failed allocation or growth is reported and ends the process through
 * cleanup_and_exit.
 */
#include "ingest/log_store.h"

#include <cstdint>
#include <cstdlib>
#include <limits>

#include "console/messages.h"
#include "ingest/loaded_files.h"
#include "ingest/long_texts.h"
#include "store/block_growth.h"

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
constexpr char MSG_BATCH_TIP[] =
    "Tipp: Für Logs, die nicht in den Speicher passen: veldrask --count ... (Stapelbetrieb, siehe "
    "--help)\n";
constexpr char MSG_GROWN[] = "Speicher erfolgreich erweitert auf %lu Bytes\n";
constexpr char MSG_RELEASE[] = "%lu Bytes Speicher werden freigegeben\n";
constexpr char MSG_FATAL_END[] =
    "Programmende. Speicher wird freigegeben und mit NULL überschrieben.";

unsigned long printed_bytes(int32_t count) {
    // The cast gives the argument the type that %lu in the messages expects.
    return static_cast<unsigned long>(store_bytes(count));
}

// The capacity after one growth step, held inside the 32-bit range.
int32_t grown_capacity(int32_t capacity) {
    double grown = capacity * GROWTH_FACTOR;
    // Tested before the cast, as converting a double beyond the int32_t range is undefined.
    if (grown >= static_cast<double>(std::numeric_limits<int32_t>::max())) {
        return std::numeric_limits<int32_t>::max();
    }
    // The fraction is dropped: 1000 grows to 1100, 1210, 1331, then 1464 (from 1464.1).
    return static_cast<int32_t>(grown);
}

// The growth of the block and the workers that fault in its pages ahead of
// the record being written.
block_growth growth;

}  // namespace

uint64_t store_bytes(int32_t count) {
    // Widened to 64 bits before multiplying, so a large count cannot overflow; a negative count
    // gives 0.
    return static_cast<uint64_t>(count < 0 ? 0 : count) * LOG_ENTRY_SIZE;
}

void allocate_initial_memory(int32_t capacity) {
    max_entries = capacity;
    all_entries = static_cast<log_entry*>(std::malloc(store_bytes(capacity)));
    if (all_entries == nullptr) {
        max_entries = 0;
        report_error(MSG_ALLOC_FAILED, capacity);
        report_error(MSG_ALLOC_BYTES, printed_bytes(capacity));
        cleanup_and_exit();
    }
    report_info(MSG_ALLOCATED, capacity, printed_bytes(capacity));
}

void mem_expand_dynamically() {
    if (total_entries < max_entries) {
        growth.note_written(store_bytes(total_entries));
        return;
    }

    int32_t old_capacity = max_entries;
    int32_t new_capacity = grown_capacity(old_capacity);
    report_info(MSG_GROWING, old_capacity, new_capacity, GROWTH_FACTOR);
    // A step that adds nothing counts as a failure: at the int32_t maximum, or below ten records,
    // where 9 * 1.1 is cut back to 9.
    void* grown = new_capacity > old_capacity ? growth.grow(all_entries, store_bytes(new_capacity),
                                                            store_bytes(total_entries))
                                              : nullptr;
    if (grown == nullptr) {
        report_error(MSG_GROW_FAILED, new_capacity);
        report_error(MSG_GROW_BYTES, printed_bytes(new_capacity));
        // The batch mode reads any log in a window of its own.
        report_info(MSG_BATCH_TIP);
        cleanup_and_exit();
    }
    // Assigned only after the null test, so that the failure path still has the old pointer to
    // free.
    all_entries = static_cast<log_entry*>(grown);
    max_entries = new_capacity;
    report_info(MSG_GROWN, printed_bytes(new_capacity));
}

void discard_entries() {
    total_entries = 0;
    // Records refer to these texts by number, so both go together.
    release_long_texts();
}

void end_store_fill() {
    growth.end_fill();
}

void cleanup_memory() {
    // The workers touch pages of the block, so they are joined before it is freed.
    end_store_fill();
    if (all_entries != nullptr) {
        report_info(MSG_RELEASE, printed_bytes(max_entries));
        std::free(all_entries);
        all_entries = nullptr;
    }
    release_long_texts();
    // Cleared only now, as the release message needs the capacity.
    max_entries = 0;
    total_entries = 0;
    forget_loaded_files();
}

void cleanup_and_exit() {
    // Without a store there is nothing to release, and nothing to say so.
    if (all_entries != nullptr) report_info("%s\n", MSG_FATAL_END);
    cleanup_memory();
    std::exit(1);
}
