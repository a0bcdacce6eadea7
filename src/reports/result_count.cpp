/*
 * Formats two 64-bit counts into one fixed German text; PRId64 matches the conversions to int64_t.
 */
#include "reports/result_count.h"

#include <cinttypes>
#include <cstdio>

namespace {

constexpr char MSG_RESULT[] =
    "\n  ERGEBNIS: \n    %" PRId64 " von %" PRId64 " Einträgen entsprechen den Filtern\n";

}  // namespace

void print_result_count(int64_t passing, int64_t record_count) {
    std::printf(MSG_RESULT, passing, record_count);
}
