#!/usr/bin/env bash
# Runs every benchmark and prints one table: each figure (median of RUNS runs,
# with min and max) next to the floor it is compared with, the ratio of the
# medians, which the target is checked on, and the ratio of the minima, the
# runs least disturbed by the rest of the machine. The same table, with the
# machine and the settings it was taken with, replaces bench/REPORT.md.
# Figures and floors are measured in the same run, interleaved, so that the
# ratios hold on a noisy machine.
#
#   bench/run_bench.sh BUILD_DIR
#
# BUILD_DIR is a Release build with -DVELDRASK_BENCH=ON (see `make bench`).
# Environment: BENCH_RUNS (5), BENCH_SIZES ("1000000 5000000"),
# BENCH_GOACCESS_SIZES ("1000000"; "" to leave GoAccess out), BENCH_LNAV
# (1; 0 to leave lnav out), BENCH_PARTS ("whole core batch distinct
# parallel": the whole-program runs, the in-process ones, the batch mode's,
# the rankings over a log with a distinct address and user agent per line,
# and the parallel passes against their floors and two cores),
# BENCH_IDLE_PAUSE (0; the seconds the machine idles before each load of
# the idle rows, which take long and are left out at 0: 25 measures them).
set -euo pipefail

build=$(cd "${1:?usage: run_bench.sh BUILD_DIR}" && pwd)
script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
runs=${BENCH_RUNS:-5}
read -r -a sizes <<< "${BENCH_SIZES:-1000000 5000000}"
read -r -a goaccess_wanted <<< "${BENCH_GOACCESS_SIZES-1000000}"
goaccess_sizes=()  # those of the wanted sizes whose logs are generated
for n in "${goaccess_wanted[@]}"; do
    if [[ " ${sizes[*]} " == *" $n "* ]]; then goaccess_sizes+=("$n"); fi
done
parts=${BENCH_PARTS:-whole core batch distinct parallel}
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

# lnav is a peer for the batch export only, measured when it is installed
# (apt-get install -y lnav).
has_lnav() { [ "${BENCH_LNAV:-1}" = 1 ] && command -v lnav > /dev/null; }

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

# Every generated line must load: the batch mode counts all of them and
# ends with status 0, in little memory. This also brings the files into the
# page cache.
check_log() {
    local log=$1 n=$2 out=$work/check_$(basename "$1" .log).txt
    if ! "$build/veldrask" --count "$log" > "$out"; then
        echo "the program refused $log; see $out" >&2
        exit 1
    fi
    if ! grep -q "^    $n von $n Einträgen entsprechen den Filtern$" "$out"; then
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

# The lnav query that writes the rows of the export in the timeline's shape.
LNAV_EXPORT_QUERY=";SELECT log_time AS datetime, 'HTTP Access Log' AS timestamp_desc,
    c_ip AS ip_address, cs_method AS method, cs_uri_stem AS url_path,
    sc_status AS status_code, sc_bytes AS bytes_sent, cs_user_agent AS user_agent,
    log_path AS source_file, c_ip || ' ' || cs_method || ' ' || cs_uri_stem || ' ' || sc_status
    AS message FROM access_log"

# ripgrep is a peer for the batch count, measured when it is installed
# (apt-get install -y ripgrep).
has_rg() { command -v rg > /dev/null; }

# KEY COPIES LOG COMMAND...: one measured run of COMMAND reading COPIES
# copies of LOG through a FIFO that is its standard input.
timed_pipe() {
    local key=$1 copies=$2 log=$3 fifo=$work/pipe.fifo
    shift 3
    rm -f "$fifo"
    mkfifo "$fifo"
    (for ((k = 0; k < copies; k++)); do cat "$log"; done > "$fifo") &
    measure "$key" "$fifo" "$@"
    wait
    rm -f "$fifo"
}

# The parallel passes beside their floors over the largest log, interleaved
# round by round: --count against rg and cat, five copies through a pipe
# against cat | cat, the dialogue's warm load against faulting in the same
# store on as many threads, and each with --threads 1 and 2 on two cores.
parallel_runs() {
    local n=${sizes[-1]} log four=$work/input_4.txt threads
    log=$(log_of "$n")
    printf '4\n' > "$four"
    threads=$(nproc)
    if ((threads > 16)); then threads=16; fi
    local store=$(($(capacity_for "$n") * 1788))
    for ((round = 1; round <= runs; round++)); do
        echo "parallel round $round of $runs" >&2
        measure "cat_$n" /dev/null sh -c 'cat "$1" > /dev/null' sh "$log"
        if has_rg; then
            measure "rg_count_$n" /dev/null sh -c 'rg -c " 404 " "$1" > /dev/null' sh "$log"
        fi
        measure "par_count_$n" /dev/null "$build/veldrask" --status 404 --count "$log"
        timed_pipe "catcat5_$n" 5 "$log" cat
        timed_pipe "pipe5_$n" 5 "$log" "$build/veldrask" --status 404 --count -
        "$build/veldrask" "$log" < "$four" > /dev/null
        measure "par_load_$n" "$four" "$build/veldrask" "$log"
        measure "fault_store_$n" /dev/null "$tools/fault_store" "$store" "$threads"
        for t in 1 2; do
            measure "count_t${t}_$n" /dev/null taskset -c 0,1 "$build/veldrask" --threads "$t" \
                --status 404 --count "$log"
            timed_pipe "pipe_t${t}_$n" 1 "$log" taskset -c 0,1 "$build/veldrask" --threads "$t" \
                --status 404 --count -
            measure "load_t${t}_$n" "$four" taskset -c 0,1 "$build/veldrask" --threads "$t" "$log"
        done
    done
}

# One measured run of --count reading `copies` copies of a log through a
# pipe: the copies are written into a FIFO that is the run's standard input.
timed_pipe_count() {
    local n=$1 copies=$2 fifo=$work/pipe.fifo
    rm -f "$fifo"
    mkfifo "$fifo"
    (for ((k = 0; k < copies; k++)); do cat "$(log_of "$n")"; done > "$fifo") &
    measure "batch_pipe${copies}_$n" "$fifo" "$build/veldrask" --status 404 --count -
    wait
    rm -f "$fifo"
}

# The batch mode beside its floors, interleaved round by round: --count
# against grep over the largest log, --export of every record against the
# dialogue's load and export of the same records (and lnav's export), and
# the peak memory of --count over one and over ten copies through a pipe.
# The exports go to a directory in memory where there is one: the export
# syncs its file to the disk, which on this machine takes longer than all
# else it does, so on a disk the figures would tell the disk's speed.
batch_runs() {
    local largest=${sizes[-1]} smallest=${sizes[0]}
    local exports=$work
    if [ -d /dev/shm ] && [ -w /dev/shm ]; then
        exports=$(mktemp -d /dev/shm/veldrask-bench.XXXXXX)
        # Memory is given back however the script ends.
        trap 'rm -rf "'"$exports"'"' EXIT
    fi
    local dialogue_export=$work/input_export.txt
    printf '2\n2\n%s\n5\n4\n' "$exports/dialogue_export" > "$dialogue_export"
    mkdir -p "$work/lnav-home"
    for ((round = 1; round <= runs; round++)); do
        echo "batch round $round of $runs" >&2
        # grep stops at the first match when its output is /dev/null, so its
        # count goes to a file.
        measure "grep_count_$largest" /dev/null sh -c 'grep -c " 404 " "$1" > "$2"' sh \
            "$(log_of "$largest")" "$work/grep_count.txt"
        measure "batch_count_$largest" /dev/null "$build/veldrask" --status 404 --count \
            "$(log_of "$largest")"
        # The dialogue's load is timed right after an untimed one, as above.
        "$build/veldrask" "$(log_of "$smallest")" < "$dialogue_export" > /dev/null
        measure "dialogue_export_$smallest" "$dialogue_export" "$build/veldrask" \
            "$(log_of "$smallest")"
        rm -f "$exports/dialogue_export.csv"
        measure "batch_export_$smallest" /dev/null "$build/veldrask" \
            --export "$exports/batch_export.csv" "$(log_of "$smallest")"
        rm -f "$exports/batch_export.csv"
        if has_lnav; then
            measure "lnav_export_$smallest" /dev/null env HOME="$work/lnav-home" lnav -n \
                -c "$LNAV_EXPORT_QUERY" -c ":write-csv-to $exports/lnav_export.csv" \
                "$(log_of "$smallest")"
            rm -f "$exports/lnav_export.csv"
        fi
        timed_pipe_count "$largest" 1
        timed_pipe_count "$largest" 10
    done
    gzip_runs
    long_search_runs
    rm -f "$work/grep_count.txt"
    if [ "$exports" != "$work" ]; then rm -rf "$exports"; fi
}

# 200 lines whose URL paths are 1 MiB of 'a': a pattern of 999 'a' then 'b'
# agrees with every place of them up to its last byte, which makes a naive
# search quadratic.
long_url_log() {
    local log=$work/long_urls.log url k
    if [ ! -s "$log" ]; then
        url=$(head -c 1048576 /dev/zero | tr '\0' a)
        for ((k = 0; k < 200; k++)); do
            printf '192.0.2.1 - - [01/Jan/2024:00:00:00 +0000] "GET /%s HTTP/1.1" 200 1 "-" "curl"\n' \
                "$url"
        done > "$log.tmp"
        mv "$log.tmp" "$log"
    fi
    echo "$log"
}

# The URL search of the batch mode over long_url_log, with that 1000-byte
# pattern and with one byte that occurs nowhere.
long_search_runs() {
    local log long_pattern
    log=$(long_url_log)
    long_pattern=$(printf 'a%.0s' {1..999})b
    for ((round = 1; round <= runs; round++)); do
        echo "long search round $round of $runs" >&2
        measure "search_1000_bytes" /dev/null "$build/veldrask" --url "$long_pattern" --count "$log"
        measure "search_1_byte" /dev/null "$build/veldrask" --url b --count "$log"
    done
}

# The gzip path beside its floors, for the smallest log: --gz --count over
# its gzip against zcat of the same file to /dev/null, and the dialogue's
# --gz load of a directory of ten rotations (two plain, eight gzip) against
# zcat of the eight plus the load of the same ten rotations unpacked.
gzip_runs() {
    local n=${sizes[0]} log packed=$work/gzip_$n.log.gz
    log=$(log_of "$n")
    local rotations=$work/rotations_$n plain=$work/rotations_plain_$n
    if [ ! -s "$packed" ] || [ "$log" -nt "$packed" ]; then
        echo "compressing $log" >&2
        gzip -c "$log" > "$packed.tmp" && mv "$packed.tmp" "$packed"
        rm -rf "$rotations" "$plain"
    fi
    if [ ! -d "$rotations" ]; then
        mkdir -p "$rotations.tmp" "$plain"
        split -n l/10 -d -a 1 "$log" "$plain/part"
        local k
        for k in 0 1 2 3 4 5 6 7 8 9; do
            local name=access.log
            if ((k > 0)); then name=access.log.$k; fi
            mv "$plain/part$k" "$plain/$name"
            if ((k < 2)); then
                cp "$plain/$name" "$rotations.tmp/$name"
            else
                gzip -c "$plain/$name" > "$rotations.tmp/$name.gz"
            fi
        done
        mv "$rotations.tmp" "$rotations"
    fi
    local four=$work/input_4.txt
    printf '4\n' > "$four"
    for ((round = 1; round <= runs; round++)); do
        echo "gzip round $round of $runs" >&2
        measure "zcat_$n" /dev/null sh -c 'zcat "$1" > /dev/null' sh "$packed"
        measure "batch_gz_count_$n" /dev/null "$build/veldrask" --gz --status 404 --count \
            "$packed"
        # Each load is timed right after an untimed one, as above.
        "$build/veldrask" "$plain" < "$four" > /dev/null
        measure "plain_rotations_load_$n" "$four" "$build/veldrask" "$plain"
        measure "zcat_rotations_$n" /dev/null sh -c 'zcat "$1"/*.gz > /dev/null' sh "$rotations"
        "$build/veldrask" --gz "$rotations" < "$four" > /dev/null
        measure "gz_rotations_load_$n" "$four" "$build/veldrask" --gz "$rotations"
        # The floor of the directory's load is the sum of this round's two.
        awk -v n="$n" '$1 == "plain_rotations_load_" n { load = $2 }
            $1 == "zcat_rotations_" n { unpack = $2 }
            END { print "zcat_and_plain_rotations_" n, load + unpack }' "$samples" >> "$samples"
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
    if has_part parallel; then parallel_rows; fi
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
    # A pass is what a view asks for, the number of passing records. The
    # views walk only the passing records, against a walk that reads the
    # same fields of the same records; the export's also writes the same
    # bytes as its file takes them, synced and renamed.
    for n in 1000000 "${sizes[-1]}"; do
        echo "pass (a) no filter, $n|pass_no_filter/$n|floor_loop/$n|1.5|le"
        echo "pass (b) status 404 + IP exclusion, $n|pass_status_ip/$n|floor_loop/$n|1.5|le"
        echo "pass (c) five UA/URL substrings, $n|pass_substrings/$n|floor_loop/$n|15|le"
        echo "top 20 IP addresses, filter (b), $n|top_ips_status_ip/$n|walk_address_status_ip/$n|3|le"
        echo "top 20 user agents, filter (b), $n|top_user_agents_status_ip/$n|walk_user_agent_status_ip/$n|3|le"
        echo "statistics, filter (b), $n|statistics_status_ip/$n|walk_numbers_status_ip/$n|3|le"
        echo "export, filter (b), $n|export_status_ip/$n|export_floor_status_ip/$n|3|le"
        echo "top 20 IP addresses, no filter, $n|top_ips_no_filter/$n|walk_address_no_filter/$n|3|le"
        echo "top 20 user agents, no filter, $n|top_user_agents_no_filter/$n|walk_user_agent_no_filter/$n|3|le"
        echo "statistics, no filter, $n|statistics_no_filter/$n|walk_numbers_no_filter/$n|3|le"
        echo "top 20 URL paths, filter (b), $n|top_url_paths_status_ip/$n|walk_url_path_status_ip/$n|3|le"
        echo "top 20 URL paths, no filter, $n|top_url_paths_no_filter/$n|walk_url_path_no_filter/$n|3|le"
        echo "timeline, filter (b), $n|timeline_status_ip/$n|walk_time_status_ip/$n|3|le"
        echo "timeline, no filter, $n|timeline_no_filter/$n|walk_time_no_filter/$n|3|le"
    done | awk '!seen[$0]++'
    echo "export of 1000000 records|export/1000000|export_floor/1000000|2|le"
    echo "JSON Lines export of 1000000 records|export_jsonl/1000000|export/1000000|2|le"
    echo "kept fields beside the store, bytes per line of 1000000|extra_text_bytes_1000000|record_bytes|0.05|le"
    dialogue_rows
    batch_rows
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

# The parallel passes over the largest log.
parallel_rows() {
    local n=${sizes[-1]}
    if has_rg; then
        echo "batch --count, status 404, $n, against rg -c|par_count_$n|rg_count_$n|0.5|le"
    fi
    echo "batch --count, status 404, $n, against cat|par_count_$n|cat_$n|2|le"
    echo "peak RSS, batch --count of $n (MiB)|rss_par_count_$n|limit_64mib|1|le"
    echo "batch --count of 5 x $n piped, against cat piped into cat|pipe5_$n|catcat5_$n|1.1|le"
    echo "dialogue load of $n, warm, against faulting its store in|par_load_$n|fault_store_$n|1.5|le"
    echo "--threads 2 against 1 on two cores, --count $n|count_t2_$n|count_t1_$n|1|le"
    echo "--threads 2 against 1 on two cores, pipe|pipe_t2_$n|pipe_t1_$n|1|le"
    echo "--threads 2 against 1 on two cores, load $n|load_t2_$n|load_t1_$n|1|le"
}

# The batch mode: --count against grep, the export against the dialogue's
# load and export and against lnav, and its memory through a pipe.
batch_rows() {
    local largest=${sizes[-1]} smallest=${sizes[0]}
    echo "batch --count, status 404, $largest|batch_count_$largest|grep_count_$largest|2|le"
    echo "batch --export, all of $smallest|batch_export_$smallest|dialogue_export_$smallest|1.5|le"
    echo "batch --gz --count, gzip of $smallest, against zcat|batch_gz_count_$smallest|zcat_$smallest|1.1|le"
    echo "--gz load of 10 rotations (8 .gz) of $smallest, against zcat + plain load|gz_rotations_load_$smallest|zcat_and_plain_rotations_$smallest|1.2|le"
    if has_lnav; then
        echo "lnav CSV export of $smallest, against it|lnav_export_$smallest|batch_export_$smallest|50|ge"
    fi
    echo "batch --url of 1000 bytes, 200 lines of 1 MiB URLs, against 1 byte|search_1000_bytes|search_1_byte|3|le"
    echo "peak RSS, --count of 10 x $largest piped (MiB)|rss_batch_pipe10_$largest|limit_64mib|1|le"
    echo "peak RSS, 10 copies against one copy|rss_batch_pipe10_$largest|rss_batch_pipe1_$largest|1.1|le"
}

# The store sizes the in-process figures are taken at: 1M, 5M and 10M
# records where the largest log holds more, and the largest itself.
core_sizes() {
    local largest=${sizes[-1]}
    for n in 1000000 5000000 10000000; do
        if ((n < largest)); then echo "$n"; fi
    done
    echo "$largest"
}

# The steps of the dialogue under the five substring filters (c): the menu
# redisplay against the stride scan, adding one filter against the stride
# scan or the scan of the bytes the new filter reads, and the steps that
# only combine the kept sets again. Deciding a set again over the whole
# store happens only when the records change; it is shown without target.
dialogue_rows() {
    local n
    for n in $(core_sizes); do
        echo "menu redisplay, filters (c), $n|redisplay_substrings/$n|floor_loop/$n|0.05|le"
        echo "add status filter to (c), $n|add_status/$n|floor_loop/$n|1.5|le"
        echo "add IP filter to (c), $n|add_ip/$n|floor_loop/$n|1.5|le"
        echo "add UA substring to (c), $n|add_user_agent/$n|user_agent_bytes/$n|5|le"
        echo "add URL substring to (c), $n|add_url/$n|url_bytes/$n|5|le"
        echo "delete a filter of (c) + status, $n|delete_filter/$n/iterations:10|floor_loop/$n|0.1|le"
        echo "switch the mode of (c), $n|switch_mode/$n|floor_loop/$n|0.1|le"
        echo "switch (c) to KATEGORIE mode, $n|switch_mode_category/$n|floor_loop/$n|0.1|le"
        echo "menu redisplay, filters (c), KATEGORIE, $n|redisplay_category/$n|floor_loop/$n|0.05|le"
        echo "reset filters (b), $n|reset_filters/$n/iterations:10|floor_loop/$n|0.1|le"
        echo "decide (b) again, whole store, $n|decide_status_ip/$n|floor_loop/$n|-|le"
        echo "decide (c) again, whole store, $n|decide_substrings/$n|floor_loop/$n|-|le"
    done
    # A new substring filter is decided on every core: at most 50 ms at the
    # largest size (10M records with BENCH_SIZES="... 10000000").
    local largest=${sizes[-1]}
    echo "add UA substring to (c), $largest, against 50 ms|add_user_agent/$largest|deadline_50ms|1|le"
    echo "add URL substring to (c), $largest, against 50 ms|add_url/$largest|deadline_50ms|1|le"
}

# The store's size for each count, as the floor of the resident set (KiB),
# and the batch mode's memory limit.
store_floors() {
    for n in "${sizes[@]}"; do
        echo "store_$n $(awk -v c="$(capacity_for "$n")" 'BEGIN { printf "%.0f", c * 1788 / 1024 }')"
    done >> "$samples"
    echo "limit_64mib 65536" >> "$samples"
    echo "deadline_50ms 0.05" >> "$samples"
    # The fields kept for the export of every field, in bytes per line
    # beside the store, against the record's 1788.
    if [[ " ${sizes[*]} " == *" 1000000 "* ]]; then
        echo "extra_text_bytes_1000000 $("$tools/extra_text_bytes" "$(log_of 1000000)")" >> "$samples"
    fi
    echo "record_bytes 1788" >> "$samples"
}

# One line per table row, fields separated by "|": label, figure median,
# min, max, floor key, floor median, min, max (each "-" when not measured),
# ratio of the medians, its sign and target, the verdict (met, MISSED, "no
# target" or "not measured") and the ratio of the minima.
measured_rows() {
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
        function shown(key, x) { return key ~ /^(rss_|store_|limit_)/ ? x / 1024 : x }
        function cells(key) {
            if (!(key in count)) return "-|-|-"
            return sprintf("%.4g|%.4g|%.4g", shown(key, median(key)), shown(key, low(key)),
                           shown(key, high(key)))
        }
        BEGIN {
            while ((getline line < samples) > 0) {
                split(line, f, " ")
                value[f[1], ++count[f[1]]] = f[2]
            }
        }
        {
            label = $1; key = $2; floor = $3; target = $4; direction = $5
            ratio = "-"; verdict = target == "-" ? "no target" : "not measured"; best = "-"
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
            if (target == "mem") target = "1.05 + 64 MiB"
            sign = direction == "ge" ? ">=" : "<="
            if (target == "-") sign = ""
            print label "|" cells(key) "|" floor "|" cells(floor) "|" ratio "|" sign "|" target \
                "|" verdict "|" best
        }'
}

# The rows as a table for the terminal.
print_table() {
    awk -F'|' '
        BEGIN {
            printf "%-42s %10s %10s %10s | %-24s %10s %10s %10s | %7s %9s %-6s | %s\n",
                   "figure (s, or MiB)", "median", "min", "max", "against", "median", "min", "max",
                   "ratio", "target", "", "min/min"
            rule = sprintf("%210s", ""); gsub(/ /, "-", rule); print substr(rule, 1, 172)
        }
        {
            verdict = $12 == "met" || $12 == "MISSED" ? $12 : ""
            printf "%-42s %10s %10s %10s | %-24s %10s %10s %10s | %7s %2s%7s %-6s | %s\n",
                   $1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, verdict, $13
        }' "$1"
}

# The machine, the compiler the build directory was configured with, and
# the settings of this run.
report_header() {
    local cxx cpu memory commit
    cxx=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt" 2> /dev/null)
    cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
    memory=$(awk '/^MemTotal:/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo)
    commit=$(git -C "$script_dir" rev-parse --short HEAD 2> /dev/null || echo unknown)
    if ! git -C "$script_dir/.." diff --quiet HEAD -- . ':(exclude)bench/REPORT.md' 2> /dev/null; then
        commit="$commit with uncommitted changes"
    fi
    echo "# Benchmark report"
    echo
    echo "Written by \`make bench\` (bench/run_bench.sh); each run overwrites it."
    echo
    echo "- date: $(date -u '+%Y-%m-%d %H:%M UTC')"
    echo "- commit: $commit"
    echo "- machine: $(nproc) cores, ${cpu:-CPU model unknown}, $memory of memory"
    echo "- kernel: $(uname -sr)"
    echo "- compiler: $("${cxx:-c++}" --version 2> /dev/null | head -n 1)"
    echo "- settings: BENCH_RUNS=$runs, BENCH_SIZES=\"${sizes[*]}\"," \
        "BENCH_GOACCESS_SIZES=\"${goaccess_wanted[*]}\", BENCH_LNAV=${BENCH_LNAV:-1}," \
        "BENCH_PARTS=\"$parts\", BENCH_IDLE_PAUSE=$idle_pause"
    if has_goaccess; then
        echo "- GoAccess: $(goaccess --version 2> /dev/null | head -n 1)"
    else
        echo "- GoAccess: not measured"
    fi
    if has_lnav; then
        echo "- lnav: $(lnav -V 2> /dev/null | head -n 1)"
    else
        echo "- lnav: not measured"
    fi
}

# The rows as a Markdown table, then a count of the verdicts.
report_table() {
    awk -F'|' '
        function cell(median, low, high) {
            return median == "-" ? "-" : median " (" low " to " high ")"
        }
        BEGIN {
            print "| figure (s, or MiB) | median (min to max) | against | median (min to max)" \
                " | ratio | target | verdict | min/min |"
            print "|---|---|---|---|---|---|---|---|"
        }
        {
            tally[$12]++
            print "| " $1 " | " cell($2, $3, $4) " | `" $5 "` | " cell($6, $7, $8) " | " $9 \
                " | " ($11 == "-" ? "-" : $10 " " $11) " | " ($12 == "MISSED" ? "**MISSED**" : $12) \
                " | " $13 " |"
        }
        END {
            printf "\n%d rows met their target, %d missed it, %d were not measured in this run" \
                   " and %d have no target.\n", tally["met"], tally["MISSED"],
                   tally["not measured"], tally["no target"]
        }' "$1"
}

report_reading() {
    cat << 'TEXT'
## How to read it

Each row sets a figure beside the floor it is measured against in the same
run: a whole-program load beside a loop that only copies each line into a
fresh record slot, a view beside a walk that reads the same fields of the
same passing records, the batch count beside `grep -c`, GoAccess and lnav
beside this program. Figure and floor run interleaved, BENCH_RUNS times
each, and are given as median with min and max, in seconds (MiB for the
peak resident sets). The ratio is figure over floor on the medians; the
verdict compares it with the target (at most, or at least where the row
measures a peer). The last column, the ratio of the minima, pairs the runs
least disturbed by the rest of the machine: where it and the ratio of the
medians lie far apart, the machine was busy and the row deserves a second
run. Rows without a target show what a step costs; rows whose size or part
the settings left out are "not measured".
TEXT
}

# bench/REPORT.md: header, table and how to read it; the report of the last
# run is replaced only once the new one is whole.
write_report() {
    local report=$script_dir/REPORT.md
    {
        report_header
        echo
        echo "## Figures"
        echo
        report_table "$1"
        echo
        report_reading
    } > "$report.tmp"
    mv "$report.tmp" "$report"
    echo "report written to $report" >&2
}

has_goaccess || echo "GoAccess is not installed; apt-get install -y goaccess to compare with it" >&2
has_lnav || echo "lnav is not installed; apt-get install -y lnav to compare the export with it" >&2
generate_logs
check_logs
if has_part whole; then whole_program_runs; fi
if has_part core; then in_process_runs access; fi
if has_part batch; then batch_runs; fi
if has_part parallel; then parallel_runs; fi
if has_part distinct; then
    in_process_runs distinct --benchmark_filter='^top_(ips|user_agents)_no_filter/'
fi
if ((idle_pause > 0)); then idle_runs; fi
store_floors
measured_rows > "$work/rows.txt"
print_table "$work/rows.txt" | tee "$work/table.txt"
write_report "$work/rows.txt"
