#!/usr/bin/env bash
# End to end with a real nginx: start it on 127.0.0.1 with its own prefix,
# send it ordinary and hostile requests with curl and as raw bytes, its log
# rotated twice on the way as logrotate does (.1, then .2.gz), stop it, load
# the whole history with --gz, export each rotation, and check every
# exported row against what was sent and its time against the time nginx
# wrote, also for remote users that forge a time of their own.
#
# usage: real_nginx_test.sh VELDRASK NGINX_PROBE
# Exits 77 (skipped) when no nginx binary can be found.
set -euo pipefail

veldrask=$(realpath "$1")
probe=$(realpath "$2")

nginx=$(command -v nginx || true)
[ -n "$nginx" ] || { [ -x /usr/sbin/nginx ] && nginx=/usr/sbin/nginx; } || true
if [ -z "$nginx" ]; then
    echo "SKIP: nginx is not installed; run it with: tools/ensure_tools.sh nginx && make test"
    exit 77
fi
command -v curl >/dev/null || { echo "FAIL: curl is needed to send the requests"; exit 1; }

work=$(mktemp -d)
nginx_pid=
cleanup() {
    if [ -n "$nginx_pid" ] && kill -0 "$nginx_pid" 2>/dev/null; then
        kill -TERM "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
# The workers may run as another user: they must read the document root.
chmod 755 "$work"
mkdir -p "$work/html" "$work/temp"
printf 'hello\n' > "$work/html/index.html"
chmod 644 "$work/html/index.html"

write_config() {
    cat > "$work/nginx.conf" <<EOF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/error.log;
events { worker_connections 32; }
http {
    access_log $work/access.log combined;
    client_body_temp_path $work/temp/body;
    proxy_temp_path $work/temp/proxy;
    fastcgi_temp_path $work/temp/fastcgi;
    uwsgi_temp_path $work/temp/uwsgi;
    scgi_temp_path $work/temp/scgi;
    server {
        listen 127.0.0.1:$1;
        root $work/html;
        location = /moved { return 301 /index.html; }
        location = /limited { return 429; }
        location = /broken { return 500; }
    }
}
EOF
}

# A port that is free now may be taken before nginx binds it: try a few.
# The log is written at a fixed offset from UTC, so the export's conversion
# to UTC is checked as well.
start_nginx() {
    for _ in 1 2 3 4 5; do
        port=$("$probe" free-port)
        write_config "$port"
        TZ=VLD-02:30 "$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" \
            -g 'daemon off;' </dev/null >/dev/null 2>&1 &
        nginx_pid=$!
        for _ in $(seq 50); do
            if ! kill -0 "$nginx_pid" 2>/dev/null; then break; fi
            if [ -s "$work/nginx.pid" ] && (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
                return 0
            fi
            sleep 0.1
        done
        kill -TERM "$nginx_pid" 2>/dev/null || true
        wait "$nginx_pid" 2>/dev/null || true
        nginx_pid=
    done
    echo "FAIL: nginx did not start on 127.0.0.1"
    exit 1
}

hex() { printf '%s' "$1" | od -An -v -tx1 | tr -d ' \n'; }

manifest=$work/manifest.tsv
: > "$manifest"

# One request with curl: name, method, target, user agent ("none" for no
# header), then further curl arguments. The request line is what curl sends.
send() {
    local name=$1 method=$2 target=$3 agent=$4
    shift 4
    local agent_args=(-A "$agent") agent_hex
    agent_hex=$(hex "$agent")
    if [ "$agent" = none ]; then agent_args=(-H 'User-Agent:'); agent_hex=none; fi
    local method_args=(-X "$method")
    [ "$method" = HEAD ] && method_args=(-I)
    local seen
    seen=$(curl -s -o /dev/null --noproxy '*' --max-time 5 -w '%{http_code}\t%{size_download}' \
        "${method_args[@]}" "${agent_args[@]}" "$@" "http://127.0.0.1:$port$target") ||
        { echo "FAIL: curl could not complete the request $name"; exit 1; }
    printf '%s\t%s\t%s\t%s\n' "$name" "$(hex "$method $target HTTP/1.1")" "$agent_hex" "$seen" \
        >> "$manifest"
}

long3000=/$(printf 'a%.0s' $(seq 2999))
long4000=/$(printf 'c%.0s' $(seq 3988))/etc/passwd
long9000=/long/$(printf 'b%.0s' $(seq 8994))
agent300=$(printf 'Z%.0s' $(seq 300))
agent600="$(printf 'Y%.0s' $(seq 586)) Googlebot/2.1"
spaced_user=$(printf 'a b [c]:secret' | base64)
bracketed_user=$(printf 'a [bcd] e:secret' | base64)

# Rotates the log as logrotate does with delaycompress: access.log.1 becomes
# access.log.2.gz, access.log becomes access.log.1, and nginx reopens its log.
rotate_log() {
    if [ -f "$work/access.log.1" ]; then
        gzip -c "$work/access.log.1" > "$work/access.log.2.gz"
        rm "$work/access.log.1"
    fi
    mv "$work/access.log" "$work/access.log.1"
    "$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/error.log" -s reopen 2>/dev/null
    for _ in $(seq 50); do
        [ -f "$work/access.log" ] && break
        sleep 0.1
    done
    # The worker reopens just after the master; a request still written to
    # the old file is in the next rotation and still loaded once.
    sleep 0.3
}

start=$(date +%s)
start_nginx

send ordinary_get GET /index.html 'Mozilla/5.0 (X11; Linux x86_64) Firefox/121.0'
send head HEAD /index.html curl-head
send post_to_static_file POST /index.html curl-post --data 'a=1'
send lower_case_method get /index.html curl-lower
send ten_letter_method MKCALENDAR /index.html curl-mkcalendar
send eleven_letter_token ABCDEFGHIJK /moved curl-eleven
rotate_log
send moved GET /moved curl-moved
send rate_limited GET /limited curl-limited
send server_error GET /broken curl-broken
send not_found GET /no/such/file curl-missing
send query_string GET '/index.html?q=select%20*&lang=de,en&x=%22' curl-query
send url_3000_bytes GET "$long3000" curl-3000
send url_4000_bytes GET "$long4000" curl-4000
send url_9000_bytes GET "$long9000" curl-9000
send no_user_agent GET /index.html none
rotate_log
send referrer_and_long_agent GET /index.html "$agent300" -e 'https://ref.example/?from="x"'
send agent_600_bytes GET /index.html "$agent600"
send utf8_user_agent GET /index.html 'Ünïcödé-Agent/1.0 ✓'
send spaced_remote_user GET /index.html curl-auth -H "Authorization: Basic $spaced_user"
send spaced_remote_user_on_error GET /limited curl-auth -H "Authorization: Basic $spaced_user"
send bracketed_remote_user GET /index.html curl-auth -H "Authorization: Basic $bracketed_user"
# Any client sets the remote user, no authentication needed, and nginx
# writes it unescaped in front of the time (up to the first colon).
send forged_time_user GET /shell.php curl-forged -u 'x [01/Jan/1999:pw'
send user_with_blanks_and_brackets GET /index.html curl-user -u 'a b [c]:pw'
send user_in_brackets GET /index.html curl-user -u '[x]:pw'
send user_with_open_bracket GET /index.html curl-user -u 'x [y:pw'
send user_with_nginx_time GET /index.html curl-user -u 'x [01/Jan/1999:00:00:00 +0000]'
"$probe" raw "$port" "$manifest"

kill -QUIT "$nginx_pid"
wait "$nginx_pid" || true
nginx_pid=
end=$(date +%s)

cd "$work"
# The manifest's requests in the order nginx wrote them, split by the lines
# of each rotation: oldest first.
requests=$(wc -l < "$manifest")
zcat access.log.2.gz > access.log.2.text
from=1
for file in access.log.2.gz access.log.1 access.log; do
    text=$file
    [ "$file" = access.log.2.gz ] && text=access.log.2.text
    lines=$(wc -l < "$text")
    sed -n "${from},$((from + lines - 1))p" "$manifest" > "$file.manifest"
    from=$((from + lines))
done
if [ $((from - 1)) -ne "$requests" ]; then
    echo "FAIL: the rotations hold $((from - 1)) lines for $requests requests"
    exit 1
fi

# The history as a whole: with --gz every request is loaded once.
output=$(printf '4\n' | "$veldrask" --gz .) || { echo "FAIL: veldrask --gz . failed"; exit 1; }
if ! grep -qF "Erfolgreich $requests Einträge insgesamt geladen." <<<"$output"; then
    echo "FAIL: veldrask --gz . did not load $requests records"
    printf '%s\n' "$output" | grep -v '^ *$' | head -20
    exit 1
fi

# Each compressed or numbered rotation exported by the batch mode, the
# current log through the dialogue: every row as nginx wrote it.
for file in access.log.2.gz access.log.1; do
    "$veldrask" --gz --export "$file.csv" "$file" >/dev/null ||
        { echo "FAIL: veldrask --gz --export $file failed"; exit 1; }
    text=$file
    [ "$file" = access.log.2.gz ] && text=access.log.2.text
    "$probe" check "$file.manifest" "$file.csv" "$file" "$start" "$end" "$text" || exit 1
done

status=0
output=$(printf '2\n2\nout\n5\n4\n' | "$veldrask" access.log) || status=$?
if [ "$status" -ne 0 ]; then
    echo "FAIL: veldrask ended with status $status"
    printf '%s\n' "$output" | tail -20
    exit 1
fi
current=$(wc -l < access.log.manifest)
for line in "Erfolgreich $current Einträge insgesamt geladen." \
    "$current Logeinträge erfolgreich als Timesketch-kompatible CSV-Datei nach 'out.csv' exportiert."; do
    if ! grep -qF "$line" <<<"$output"; then
        echo "FAIL: veldrask did not write: $line"
        printf '%s\n' "$output" | grep -v '^ *$' | head -20
        exit 1
    fi
done
"$probe" check access.log.manifest out.csv access.log "$start" "$end"
