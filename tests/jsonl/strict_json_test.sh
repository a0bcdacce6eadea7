#!/usr/bin/env bash
# Runs strict_json_test.py on the built program; skipped (77) without python3.
set -euo pipefail
command -v python3 >/dev/null 2>&1 || {
    echo "SKIP: python3 is not installed; run it with: tools/ensure_tools.sh test && make test"
    exit 77
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 "$(dirname "$0")/strict_json_test.py" "$1" "$work"
