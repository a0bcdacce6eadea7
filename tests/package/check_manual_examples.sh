#!/usr/bin/env bash
# The manual's examples on the sample log, run from the manual's own text:
# every command in a .nf block that names the installed sample log is run
# on the sample of the tree, and each line shown below it must be a whole
# line of what the command prints.
#
# usage: check_manual_examples.sh VELDRASK MANUAL SAMPLE_LOG
set -euo pipefail

[ $# -eq 3 ] || { echo "usage: $0 VELDRASK MANUAL SAMPLE_LOG" >&2; exit 2; }
program=$(realpath "$1")
manual=$2
sample=$(realpath "$3")
installed_sample=/usr/share/doc/veldrask/examples/access.log

# One record per example: the command, a tab, its shown lines joined by
# the unit separator. Roff's \- and \e become - and \, continued lines join.
examples=$(awk -v sample="$installed_sample" '
    function plain(text) { gsub(/\\-/, "-", text); gsub(/\\e/, "\\", text); return text }
    function flush() {
        if (command != "") print command "\t" shown
        command = ""; shown = ""
    }
    /^\.nf/ { in_block = 1; next }
    /^\.fi/ { flush(); in_block = 0; next }
    !in_block { next }
    {
        line = plain($0)
        if (continued) {
            sub(/^ +/, "", line)
            command = command " " line
        } else if (line ~ /^veldrask / && index(line, sample) == 0 && line !~ /\\$/) {
            flush()
            next
        } else if (line ~ /^veldrask /) {
            flush()
            command = line
        } else if (command != "") {
            shown = shown (shown == "" ? "" : "\037") line
            next
        } else {
            next
        }
        continued = command ~ /\\$/
        if (continued) sub(/ *\\$/, "", command)
        if (!continued && index(command, sample) == 0) command = ""
    }
' "$manual")

[ -n "$examples" ] || { echo "FAIL: the manual shows no example on the sample log"; exit 1; }
count=0
while IFS=$'\t' read -r command shown; do
    [ -n "$shown" ] || { echo "FAIL: the example '$command' shows no result"; exit 1; }
    read -r -a words <<<"${command/$installed_sample/$sample}"
    output=$("$program" "${words[@]:1}")
    IFS=$'\037' read -r -a lines <<<"$shown"
    for line in "${lines[@]}"; do
        grep -qxF -- "$line" <<<"$output" ||
            { echo "FAIL: '$command' does not print '$line'"; exit 1; }
    done
    count=$((count + 1))
done <<<"$examples"
echo "PASS: $count examples of the manual print what it shows"
