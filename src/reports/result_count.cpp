#include "reports/result_count.h"

#include <cstdio>

namespace {

constexpr char MSG_RESULT[] = "\n  ERGEBNIS: \n    %d von %d Einträgen entsprechen den Filtern\n";

}  // namespace

void print_result_count(int32_t passing, int32_t record_count) {
    std::printf(MSG_RESULT, passing, record_count);
}
