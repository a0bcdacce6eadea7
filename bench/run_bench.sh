#!/usr/bin/env bash
# Runs every benchmark and prints one table: each figure (median of RUNS runs,
# with min and max) next to the floor it is compared with, the ratio of the
# medians, which the target is checked on, and the ratio of the minima, the
# runs least disturbed by the rest of the machine.
# Figures and floors are measured in the same run, interleaved, so that the
# ratios hold on a noisy machine.
#
#   bench/run_bench.sh BUILD_DIR
#
# BUILD_DIR is a Release build with -DVELDRASK_BENCH=ON (see `make bench`).
# Environment: BENCH_RUNS (5), BENCH_SIZES ("1000000 5000000"),
# BENCH_GOACCESS_SIZES ("1000000"; "" to leave GoAccess out), BENCH_PARTS
# ("whole core distinct": the whole-program runs, the in-process ones, and
# the rankings over a log with a distinct address and user agent per line),
# BENCH_IDLE_PAUSE (0; the seconds the machine idles before each load of
# the idle rows, which take long and are left out at 0: 25 measures them).
set -euo pipefail

build=$(cd "${1:?usage: run_bench.sh BUILD_DIR}" && pwd)
runs=${BENCH_RUNS:-5}
read -r -a sizes <<< "${BENCH_SIZES:-1000000 5000000}"
read -r -a goaccess_wanted <<< "${BENCH_GOACCESS_SIZES-1000000}"
goaccess_sizes=()  # those of the wanted sizes whose logs are generated
for n in "${goaccess_wanted[@]}"; do
    if [[ " ${sizes[*]} " == *" $n "* ]]; then goaccess_sizes+=("$n"); fi
done
parts=${BENCH_PARTS:-whole core distinct}
idle_pause=${BENCH_IDLE_PAUSE:-0}
tools=$build/bench
work=$build/bench-data
mkdir -p "$work"
samples=$work/samples.txt
: > "$samples"

log_of() { echo "$work/access_$1.log"; }
distinct_log_of() { echo "$work/distinct_$1.log"; }
has_part() { [[ " $parts " == *" $1 "* ]]; }

# GoAccess is only a peer to compare with, never needed: it is measured when
# it is installed (apt-get install -y goaccess).
has_goaccess() { [ ${#goaccess_sizes[@]} -gt 0 ] && command -v goaccess > /dev/null; }

# The capacity the store reaches for n records: 1000 grown by 1.1 until it
# holds them, truncated as the program truncates.
capacity_for() {
    awk -v n="$1" 'BEGIN { c = 1000; while (c < n) c = int(c * 1.1); print c }'
}

# generate LOG LINES [--distinct]
generate() {
    local log=$1 n=$2
    shift 2
    if [ ! -s "$log" ] || [ "$tools/log_generator" -nt "$log" ]; then
        echo "generating $n lines into $log" >&2
        "$tools/log_generator" "$@" "$n" 1 > "$log.tmp"
        mv "$log.tmp" "$log"
    fi
}

generate_logs() {
    for n in "${sizes[@]}"; do generate "$(log_of "$n")" "$n"; done
    if has_part distinct; then
        generate "$(distinct_log_of "${sizes[-1]}")" "${sizes[-1]}" --distinct
    fi
}

# Every generated line must load: the program reports all of them and ends
# with status 0. This also brings the files into the page cache.
check_log() {
    local log=$1 n=$2 out=$work/check_$(basename "$1" .log).txt
    if ! printf '4\n' | "$build/veldrask" "$log" > "$out"; then
        echo "the program refused $log; see $out" >&2
        exit 1
    fi
    if ! grep -q "^Erfolgreich $n Einträge insgesamt geladen.$" "$out"; then
        echo "not every line of $log was loaded; see $out" >&2
        exit 1
    fi
}

check_logs() {
    for n in "${sizes[@]}"; do check_log "$(log_of "$n")" "$n"; done
    if has_part distinct; then check_log "$(distinct_log_of "${sizes[-1]}")" "${sizes[-1]}"; fi
}

# One measured run: appends "KEY seconds" and, for the program, its peak
# resident set in KiB as "rss_KEY".
measure() {
    local key=$1 input=$2
    shift 2
    local wall rss user sys status
    read -r wall rss user sys status < <("$tools/run_measured" --quiet "$input" "$@")
    if [ "$status" != 0 ]; then
        echo "$key: exit status $status from $*" >&2
        exit 1
    fi
    echo "$key $wall" >> "$samples"
    echo "rss_$key $rss" >> "$samples"
}

timed_floor_load() {
    "$tools/floor_load" "$(log_of "$1")" > /dev/null
    measure "floor_load_$1" /dev/null "$tools/floor_load" "$(log_of "$1")"
}

timed_load() {
    "$build/veldrask" "$(log_of "$1")" < "$2" > /dev/null
    measure "load_$1" "$2" "$build/veldrask" "$(log_of "$1")"
}

whole_program_runs() {
    local four=$work/input_4.txt
    printf '4\n' > "$four"
    for ((round = 1; round <= runs; round++)); do
        echo "whole-program round $round of $runs" >&2
        for n in "${sizes[@]}"; do
            # A process gets its memory faster right after one that freed as
            # much than after a pause: a virtual machine hands freed memory
            # back to its host within seconds, and taking it back costs far
            # more than the page faults themselves. So each timed run directly
            # follows an untimed run of the same program on the same file,
            # and program and floor start from the same state.
            # Which of the two goes first alternates from round to round.
            if ((round % 2)); then
                timed_floor_load "$n"
                timed_load "$n" "$four"
            else
                timed_load "$n" "$four"
                timed_floor_load "$n"
            fi
        done
        if has_goaccess; then
            for n in "${goaccess_sizes[@]}"; do
                measure "goaccess_$n" /dev/null goaccess "$(log_of "$n")" --log-format=COMBINED \
                    --no-global-config -o "$work/goaccess_$n.json"
            done
        fi
    done
}

# The in-process figures over the largest log of kind $1 (access or
# distinct), read back from the CSV that Google Benchmark writes, one line
# per repetition; the distinct ones with their keys prefixed "distinct_".
# Further arguments go to core_bench.
in_process_runs() {
    local kind=$1 largest=${sizes[-1]} prefix=
    shift
    if [ "$kind" = distinct ]; then prefix=distinct_; fi
    echo "in-process benchmarks over $largest records ($kind)" >&2
    (cd "$work" && "$tools/core_bench" --benchmark_repetitions="$runs" \
        --benchmark_enable_random_interleaving=true "$@" \
        --benchmark_out="$work/core_bench_$kind.csv" --benchmark_out_format=csv \
        "$work/${kind}_$largest.log" "$work")
    awk -F, -v prefix="$prefix" 'NR > 1 && $1 !~ /_(mean|median|stddev|cv)"$/ && $5 == "ms" {
        gsub(/"/, "", $1); sub(/\/real_time$/, "", $1); print prefix $1, $3 / 1000 }' \
        "$work/core_bench_$kind.csv" >> "$samples"
}

# A load after the machine idled for $idle_pause seconds, so that the
# kernel must provide fresh pages, then a warm one right after it, on all
# cores and on two; which size goes first alternates from round to round.
idle_runs() {
    local four=$work/input_4.txt
    printf '4\n' > "$four"
    for ((round = 1; round <= runs; round++)); do
        echo "idle round $round of $runs (${idle_pause} s pauses)" >&2
        local order=("${sizes[@]}")
        if ((round % 2 == 0)); then
            order=()
            for ((i = ${#sizes[@]} - 1; i >= 0; i--)); do order+=("${sizes[i]}"); done
        fi
        for n in "${order[@]}"; do
            sleep "$idle_pause"
            measure "idle_load_$n" "$four" "$build/veldrask" "$(log_of "$n")"
            measure "warm_load_$n" "$four" "$build/veldrask" "$(log_of "$n")"
            sleep "$idle_pause"
            measure "idle_load_2cores_$n" "$four" taskset -c 0,1 "$build/veldrask" "$(log_of "$n")"
            measure "warm_load_2cores_$n" "$four" taskset -c 0,1 "$build/veldrask" "$(log_of "$n")"
        done
    done
}

# label|figure key|floor key|target ratio|direction (le: ratio at most the
# target, ge: at least)
table_rows() {
    for n in "${sizes[@]}"; do
        echo "load $n lines, whole program|load_$n|floor_load_$n|1.3|le"
    done
    for n in "${sizes[@]}"; do
        echo "peak RSS of load $n (MiB)|rss_load_$n|store_$n|mem|le"
    done
    if has_goaccess; then
        for n in "${goaccess_sizes[@]}"; do
            echo "GoAccess on $n lines, against load|goaccess_$n|load_$n|20|ge"
        done
    fi
    for n in 1000000 "${sizes[-1]}"; do
        echo "pass (a) no filter, $n|pass_no_filter/$n|floor_loop/$n|1.5|le"
        echo "pass (b) status 404 + IP exclusion, $n|pass_status_ip/$n|floor_loop/$n|1.5|le"
        echo "pass (c) five UA/URL substrings, $n|pass_substrings/$n|floor_loop/$n|15|le"
        echo "top 20 IP addresses, filter (b), $n|top_ips_status_ip/$n|pass_status_ip/$n|3|le"
        echo "top 20 user agents, filter (b), $n|top_user_agents_status_ip/$n|pass_status_ip/$n|3|le"
        echo "statistics, filter (b), $n|statistics_status_ip/$n|pass_status_ip/$n|-|le"
        echo "top 20 IP addresses, no filter, $n|top_ips_no_filter/$n|floor_loop/$n|-|le"
        echo "top 20 user agents, no filter, $n|top_user_agents_no_filter/$n|floor_loop/$n|-|le"
        echo "statistics, no filter, $n|statistics_no_filter/$n|floor_loop/$n|-|le"
    done | awk '!seen[$0]++'
    echo "export of 1000000 records|export/1000000|export_floor/1000000|2|le"
    # Linear within a tenth: 5.5 for 5M records against 1M.
    local largest=${sizes[-1]}
    if has_part distinct && ((largest > 1000000)); then
        local target
        target=$(awk -v n="$largest" 'BEGIN { printf "%.3g", 1.1 * n / 1000000 }')
        for ranking in "top_ips IP addresses" "top_user_agents user agents"; do
            read -r key what <<< "$ranking"
            echo "top 20 $what, one per line, $largest|distinct_${key}_no_filter/$largest|distinct_${key}_no_filter/1000000|$target|le"
        done
    fi
    if ((idle_pause > 0)); then
        for n in "${sizes[@]}"; do
            echo "load $n after a ${idle_pause} s pause|idle_load_$n|warm_load_$n|1.5|le"
            echo "load $n after a pause, two cores|idle_load_2cores_$n|warm_load_2cores_$n|-|le"
        done
    fi
}

# The store's size for each count, as the floor of the resident set (KiB).
store_floors() {
    for n in "${sizes[@]}"; do
        echo "store_$n $(awk -v c="$(capacity_for "$n")" 'BEGIN { printf "%.0f", c * 1788 / 1024 }')"
    done >> "$samples"
}

print_table() {
    table_rows | awk -F'|' -v samples="$samples" '
        function sorted(key,    n, i, j, t) {
            n = count[key]
            for (i = 1; i <= n; i++) v[i] = value[key, i]
            for (i = 2; i <= n; i++) for (j = i; j > 1 && v[j - 1] > v[j]; j--) {
                t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
            }
            return n
        }
        function median(key,    n) {
            n = sorted(key)
            return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        }
        function low(key) { sorted(key); return v[1] }
        function high(key,    n) { n = sorted(key); return v[n] }
        function shown(key, x) { return key ~ /^(rss_|store_)/ ? x / 1024 : x }
        function cell(key) {
            if (!(key in count)) return sprintf("%10s %10s %10s", "-", "-", "-")
            return sprintf("%10.4g %10.4g %10.4g", shown(key, median(key)), shown(key, low(key)),
                           shown(key, high(key)))
        }
        BEGIN {
            while ((getline line < samples) > 0) {
                split(line, f, " ")
                value[f[1], ++count[f[1]]] = f[2]
            }
            printf "%-42s %10s %10s %10s | %-24s %10s %10s %10s | %7s %9s %-6s | %s\n",
                   "figure (s, or MiB)", "median", "min", "max", "against", "median", "min", "max",
                   "ratio", "target", "", "min/min"
            rule = sprintf("%210s", ""); gsub(/ /, "-", rule); print substr(rule, 1, 172)
        }
        {
            label = $1; key = $2; floor = $3; target = $4; direction = $5
            ratio = "-"; verdict = ""; best = "-"
            if ((key in count) && (floor in count) && median(floor) > 0) {
                r = median(key) / median(floor)
                ratio = sprintf("%.3f", r)
                if (low(floor) > 0) best = sprintf("%.3f", low(key) / low(floor))
                if (target == "mem") {
                    limit = 1.05 + 65536 / median(floor)
                    target = sprintf("%.3f", limit)
                    verdict = r <= limit ? "met" : "MISSED"
                } else if (target != "-") {
                    verdict = (direction == "ge" ? r >= target : r <= target) ? "met" : "MISSED"
                }
            }
            sign = direction == "ge" ? ">=" : "<="
            if (target == "-") sign = ""
            printf "%-42s %s | %-24s %s | %7s %2s%7s %-6s | %s\n", label, cell(key), floor, cell(floor),
                   ratio, sign, target, verdict, best
        }'
}

has_goaccess || echo "GoAccess is not installed; apt-get install -y goaccess to compare with it" >&2
generate_logs
check_logs
if has_part whole; then whole_program_runs; fi
if has_part core; then in_process_runs access; fi
if has_part distinct; then
    in_process_runs distinct --benchmark_filter='^top_(ips|user_agents)_no_filter/'
fi
if ((idle_pause > 0)); then idle_runs; fi
store_floors
print_table | tee "$work/table.txt"
