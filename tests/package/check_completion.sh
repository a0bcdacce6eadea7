#!/usr/bin/env bash
# The bash completion as a shell loads it: it completes option prefixes to
# the options the program takes, and it knows every option the program's
# --help names, the exclusions of its filters included.
#
# usage: check_completion.sh VELDRASK COMPLETION_FILE
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 VELDRASK COMPLETION_FILE" >&2; exit 2; }
program=$1
# shellcheck source=/dev/null
source "$2"

fail() {
    echo "FAIL: $*"
    exit 1
}

# The completions of the words after the program name, sorted, one line.
completions_of() {
    COMP_WORDS=(veldrask "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _veldrask
    [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' '
}

[ "$(completions_of --st)" = "--stats --status " ] ||
    fail "--st completes to '$(completions_of --st)'"
[ "$(completions_of --not-u)" = "--not-url --not-user-agent " ] ||
    fail "--not-u completes to '$(completions_of --not-u)'"
[ "$(completions_of --status '')" = "" ] || fail "a status value is offered completions"

# Every option of --help: the short and long forms of its option lines, and
# "--not-" with each filter of the filter block.
help=$("$program" --help)
known=$(
    {
        grep -oE '^  (-[A-Za-z], )?--[a-z-]+' <<<"$help" | tr -d ',' | tr ' ' '\n'
        sed -n '/^Filter (/,/^  --not-FILTER/p' <<<"$help" | grep -oE '^  --[a-z-]+' |
            sed 's/^  --/--not-/'
    } | grep -v -e '^$' -e '-$' | sort -u | tr '\n' ' '
)
offered=$(completions_of - | tr ' ' '\n' | grep -v '^$' | sort -u | tr '\n' ' ')
[ "$offered" = "$known" ] || fail "the completion offers '$offered', --help names '$known'"

echo "PASS: the completion completes --st and --not-u and knows every option of --help"
