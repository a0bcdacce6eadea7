#!/usr/bin/env bash
# Names the tests of the last ctest run in BUILD_DIR that were skipped, each
# with the reason it gave, in one line; prints nothing when none was. A
# test gives its reason in a line "SKIP: ..." (a script) or after GoogleTest's
# "Skipped" line.
#
# usage: tools/report_skipped.sh BUILD_DIR
set -euo pipefail

log=${1:?usage: report_skipped.sh BUILD_DIR}/Testing/Temporary/LastTest.log
[ -f "$log" ] || exit 0

awk '
    /^[0-9]+\/[0-9]+ Test: / { name = $3; reason = ""; skipped = 0; after_skipped = 0; next }
    after_skipped { reason = $0; after_skipped = 0 }
    /^SKIP: / { skipped = 1; reason = substr($0, 7) }
    /: Skipped$/ { skipped = 1; after_skipped = 1 }
    /^\[  SKIPPED \] / { skipped = 1 }
    /^"[^"]*" end time: / {
        if (skipped) { count++; list = list ((count > 1) ? "; " : "") name " (" reason ")" }
    }
    END {
        if (count > 0) printf "%d test%s skipped: %s\n", count, (count > 1 ? "s" : ""), list
    }
' "$log"
