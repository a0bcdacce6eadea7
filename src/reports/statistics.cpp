/*
 * Adds up figures over the passing records and prints them in German on standard output. Adding
 * and printing are separate steps that share only a statistics_totals owned by the caller, so
 * several passes can add into the same totals before one print. The time span is kept as UTC
 * seconds and turned back into calendar time only for printing.
 */
#include "reports/statistics.h"

#include <algorithm>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "filter/passing_entries.h"
#include "ingest/log_store.h"
#include "ingest/record_parts.h"
#include "ingest/record_texts.h"
#include "reports/civil_time.h"

namespace {

constexpr char MSG_HEADING[] = "\nSTATISTIKEN";
constexpr char MSG_FILTERED[] = "    Gefilterte Einträge: %" PRId64 " von %" PRId64 "\n";
constexpr char MSG_OK[] = "    Erfolgreiche Anfragen (200): %" PRId64 "\n";
constexpr char MSG_NOT_FOUND[] = "    Nicht gefunden (404): %" PRId64 "\n";
constexpr char MSG_SERVER_ERRORS[] = "    Server-Fehler (5xx): %" PRId64 "\n";
constexpr char MSG_BYTES[] = "    Gesamte übertragene Bytes: %" PRId64 "\n";
constexpr char MSG_AVERAGE[] = "    Durchschnittliche Bytes pro Anfrage: %" PRId64 "\n";
constexpr char MSG_SUM_HELD[] =
    "    Hinweis: Die Summe übersteigt %" PRId64 " Bytes und ist auf diesen Wert begrenzt.\n";

constexpr int64_t LARGEST_SUM = std::numeric_limits<int64_t>::max();
constexpr char MSG_SPAN[] = "Zeitraum (UTC): %.*s bis %.*s\n";

// Passing records whose numbers are fetched ahead of the one being added.
constexpr int32_t FETCH_DISTANCE = 16;

void add_record(statistics_totals& sums, utc_day_cache& days, const log_entry& entry) {
    ++sums.passing;
    sums.bytes += static_cast<uint64_t>(body_bytes_of(entry));
    // Only exactly 200 counts as successful. A 204, 301 or 403 adds to none of the three counts,
    // so together they may come to less than `passing`.
    if (entry.status_code == 200) {
        ++sums.ok;
    } else if (entry.status_code == 404) {
        ++sums.not_found;
    } else if (entry.status_code >= 500) {
        ++sums.server_errors;
    }
    // A record without a valid time still counts in the figures above and only stays out of the
    // span.
    if (has_invalid_time(entry)) return;
    const int64_t instant = days.utc_seconds(entry.time, entry.utc_offset_minutes);
    // The first timed record sets both ends. Otherwise the initial 0 would win std::min against
    // every instant after 1970.
    sums.earliest = sums.timed ? std::min(sums.earliest, instant) : instant;
    sums.latest = sums.timed ? std::max(sums.latest, instant) : instant;
    sums.timed = true;
}

// An instant as the export writes it.
iso8601_text instant_text(int64_t seconds) {
    log_time time{};
    civil_from_seconds(seconds, time);
    return format_iso8601_time(time);
}

}  // namespace

void add_passing_to_statistics(statistics_totals& sums) {
    utc_day_cache days;
    for_each_passing_entry(
        FETCH_DISTANCE, [](const log_entry& ahead) { fetch_part(ahead, NUMBERS_PART); },
        [&sums, &days](const log_entry& entry) {
            add_record(sums, days, entry);
            return true;
        });
}

void print_statistics(const statistics_totals& sums, int64_t record_count) {
    std::puts(MSG_HEADING);
    std::printf(MSG_FILTERED, sums.passing, record_count);
    std::printf(MSG_OK, sums.ok);
    std::printf(MSG_NOT_FOUND, sums.not_found);
    std::printf(MSG_SERVER_ERRORS, sums.server_errors);
    // Compared in 128 bits, before narrowing: a sum of 2^63 is printed as 2^63 - 1 with the note,
    // a sum of exactly 2^63 - 1 without it.
    const bool held = sums.bytes > static_cast<byte_sum>(LARGEST_SUM);
    std::printf(MSG_BYTES, held ? LARGEST_SUM : static_cast<int64_t>(sums.bytes));
    if (held) std::printf(MSG_SUM_HELD, LARGEST_SUM);
    // No passing record: no average, and no division by zero. The average
    // of 64-bit sizes fits 64 bits.
    if (sums.passing > 0) {
        // Divides the full sum, not the held one, and drops the fraction: 1000 bytes over 3
        // records give 333.
        const byte_sum average = sums.bytes / static_cast<byte_sum>(sums.passing);
        std::printf(MSG_AVERAGE, static_cast<int64_t>(average));
    }
    // No valid time among them: no span.
    if (!sums.timed) return;
    const iso8601_text from = instant_text(sums.earliest);
    const iso8601_text to = instant_text(sums.latest);
    std::printf(MSG_SPAN, static_cast<int>(from.length), from.bytes, static_cast<int>(to.length),
                to.bytes);
}

void show_statistics() {
    // Fresh totals for each call, so repeated calls don't add up.
    statistics_totals sums;
    add_passing_to_statistics(sums);
    print_statistics(sums, total_entries);
}
