#!/usr/bin/env bash
# Speed and memory of lunvek, each against a reference measured in the same run:
#  - a 20-page search (400 rows, 21 requests) against lunvek-site on loopback, from the click to the last row,
#    without the program's deliberate 500 ms pause, vs a plain Python script fetching and reading the same pages;
#  - start-up to a mapped window vs a bare gtkmm window showing the same texts in the same faces (11 runs of
#    each, interleaved), with the site the program was built for running;
#  - resident memory and proportional set size (PSS) at idle, after a 400-row search and after 40 of them,
#    vs the bare window at idle;
#  - the same search through a latency relay (tests/net/latency_proxy) at 50 and 150 ms round trips, over
#    http and over https (nghttpx in front of the plain site: TLS 1.3 and HTTP/2 offered): the 21 requests
#    one after the other with http_request, the whole search in the real program, and at 50 ms also curl and
#    Python, against the sequential limit (one round trip per request, one for the first TCP handshake and
#    one more for TLS 1.3). The program's search has the goal of at most 0.4 of that limit.
# Usage: bench/app/run_bench.sh [BUILD_DIR [SECTION...]]   sections: loopback startup memory latency (default:
# all). Builds target app_bench first; runs under Xvfb without a display. The latency section (about 2 minutes
# on two cores) fails when a result is incomplete, when the program lists other rows than the sequential
# fetch read (count, order or content: a checksum of every cell), when a search asks the site for other than
# its 21 pages once each, when the searches are far off the limit (connections not reused) or one of them
# stalled (more than 5x the limit); it prints the speed goals as met or MISSED without failing on them.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${1:-$root/build}
sections=" ${*:2} "
[ "$sections" = "  " ] && sections=" loopback startup memory latency "
wanted() { [[ "$sections" == *" $1 "* ]]; }
if [ -z "${DISPLAY:-}" ]; then
    exec "$root/scripts/with-display" "$0" "$@"
fi
cmake --build "$build" --target app_bench >/dev/null
# shellcheck source=tests/support/drive_window.sh
source "$root/tests/support/drive_window.sh"
runs=5
work=$(mktemp -d /tmp/lunvek-bench-XXXXXX)
pids=()
finish() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap finish EXIT
export NO_AT_BRIDGE=1

# 500 entries that all match "bench": 25 pages of 20, of which the program reads 20.
for n in $(seq 500); do
    printf 'bench item %d\t2020-01-01\t%d\t%d\t%040x\n' "$n" $((n * 1048576)) "$n" "$n"
done > "$work/catalogue.txt"

start_site() {  # port [site flags...]; sets $base (not in a subshell, so the site's pid is remembered and stopped)
    local out=$work/site-$1-${#pids[@]}.out
    "$build/site/lunvek-site" --port "$1" --catalogue "$work/catalogue.txt" "${@:2}" > "$out" 2>&1 &
    pids+=($!)
    for _ in $(seq 50); do grep -qs listening "$out" && break; sleep 0.1; done
    base=$(grep -o 'https\{0,1\}://127.0.0.1:[0-9]*' "$out")
}
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

if wanted loopback; then
start_site 0
echo "== search of 20 pages (400 rows), median of $runs runs"
python_ms=$(python3 "$root/bench/app/python_reference.py" "$base" bench $runs | tee "$work/python" | median)
python_rows=$(awk 'NR==1 {print $2}' "$work/python")
app_ms=$("$build/bench/app/app_search_driver" "$base" bench $runs | tee "$work/app" | median)
app_rows=$(awk 'NR==1 {print $2}' "$work/app")
echo "python reference: ${python_ms} ms (${python_rows} rows)"
echo "lunvek:           ${app_ms} ms (${app_rows} rows)"
awk -v p="$python_ms" -v a="$app_ms" 'BEGIN {printf "lunvek is %.1fx faster (target: at least 5x)\n", p / a}'
fi

if wanted startup || wanted memory; then
# The program starts as the launcher starts it: with the site at the address it was built for, so its
# start-up workers fetch the popular searches and the version file, and the memory 2 s later includes them.
port=$(sed -n 's/^LUNVEK_SITE_PORT:STRING=//p' "$build/CMakeCache.txt")
start_site "$port" --log "$work/requests"
startup_runs=11
echo "== start-up to a mapped window, and memory 2 s later: $startup_runs runs of each, interleaved (median, range)"
for i in $(seq $startup_runs); do
    "$build/bench/app/app_map_timer" "bare gtkmm window" 2000 "$build/bench/app/app_bare_window" >> "$work/bare"
    "$build/bench/app/app_map_timer" "Lunvek V2.0" 2000 "$build/app/lunvek" >> "$work/lunvek"
done
# Before main(): exec to exit of a program that ends at once, the bare window (--exit) and lunvek (--help).
for i in $(seq 21); do
    t0=$(date +%s%N)
    "$build/bench/app/app_bare_window" --exit
    t1=$(date +%s%N)
    "$build/app/lunvek" --help > /dev/null
    t2=$(date +%s%N)
    echo "$(((t1 - t0) / 1000)) $(((t2 - t1) / 1000))" >> "$work/load"
done
column_stats() {  # file column: median, lowest and highest of that column
    awk -v c="$2" '{print $c}' "$1" | sort -n | awk '{v[NR]=$1} END {printf "%s %s %s\n", v[int((NR+1)/2)], v[1], v[NR]}'
}
read -r bare_load_us _ _ < <(column_stats "$work/load" 1)
read -r lunvek_load_us _ _ < <(column_stats "$work/load" 2)
echo "exec to exit before any window (the dynamic loader's work), median of 21: bare window $((bare_load_us / 1000)) ms," \
    "lunvek --help $((lunvek_load_us / 1000)) ms"
read -r bare_ms bare_ms_lo bare_ms_hi < <(column_stats "$work/bare" 1)
read -r bare_kb bare_kb_lo bare_kb_hi < <(column_stats "$work/bare" 2)
read -r bare_pss bare_pss_lo bare_pss_hi < <(column_stats "$work/bare" 3)
read -r lunvek_ms lunvek_ms_lo lunvek_ms_hi < <(column_stats "$work/lunvek" 1)
read -r lunvek_kb lunvek_kb_lo lunvek_kb_hi < <(column_stats "$work/lunvek" 2)
read -r lunvek_pss lunvek_pss_lo lunvek_pss_hi < <(column_stats "$work/lunvek" 3)
echo "bare gtkmm window: ${bare_ms} ms ($bare_ms_lo-$bare_ms_hi), ${bare_kb} kB resident ($bare_kb_lo-$bare_kb_hi)," \
    "PSS ${bare_pss} kB ($bare_pss_lo-$bare_pss_hi)"
echo "lunvek:            ${lunvek_ms} ms ($lunvek_ms_lo-$lunvek_ms_hi), ${lunvek_kb} kB resident" \
    "($lunvek_kb_lo-$lunvek_kb_hi), PSS ${lunvek_pss} kB ($lunvek_pss_lo-$lunvek_pss_hi) at idle"
awk -v b="$bare_ms" -v l="$lunvek_ms" -v br="$bare_kb" -v lr="$lunvek_kb" -v bp="$bare_pss" -v lp="$lunvek_pss" '
    function verdict(r, goal) { return r <= goal ? "met" : "MISSED" }
    BEGIN {
        printf "start-up ratio %.2f (goal <= 1.15: %s)\n", l / b, verdict(l / b, 1.15)
        printf "idle memory ratio: resident %.2f, PSS %.2f (goal <= 1.15: %s)\n", lr / br, lp / bp, verdict(lp / bp, 1.15)
    }'
fi

if wanted memory; then
searches=40
echo "== memory after a 400-row search in the real program, and after $searches of them"
"$build/app/lunvek" > /dev/null 2>&1 &
app_pid=$!
pids+=("$app_pid")
find_window 10 || { echo "bench: no window" >&2; exit 1; }
sleep 2
first_request=$(($(wc -l < "$work/requests") + 1))
memory_kb() {  # rss and PSS of the program, in kB
    echo "$(awk '/^VmRSS:/ {print $2}' "/proc/$app_pid/status") $(awk '/^Pss:/ {print $2}' "/proc/$app_pid/smaps_rollup")"
}
wait_for_searches() {  # n: until the site has had the 21 pages of n searches, and the last one has ended
    for _ in $(seq 300); do
        [ "$(tail -n +"$first_request" "$work/requests" | cut -f1 | grep -c -F '/search?keyword=')" -ge $((21 * $1)) ] &&
            break
        sleep 0.1
    done
    sleep 1.5  # the final status comes 0.5 s after the last page, then the worker gives its memory back
}
: > "$work/after"
for n in $(seq $searches); do
    if [ "$n" = 1 ]; then
        search_for bench
    else
        xdotool_at "${search_button[@]}" click 1  # the keyword is still in the box
    fi
    wait_for_searches "$n"
    echo "$n $(memory_kb)" >> "$work/after"
done
kill "$app_pid" 2>/dev/null || true
asked=$(tail -n +"$first_request" "$work/requests" | cut -f1 | grep -c -F '/search?keyword=')
[ "$asked" = $((21 * searches)) ] || { echo "bench: $asked page requests for $searches searches, not 21 each" >&2; exit 1; }
read -r _ after_kb after_pss < <(awk '$1 == 1' "$work/after")
awk -v b="$bare_kb" -v bp="$bare_pss" -v a="$after_kb" -v ap="$after_pss" 'BEGIN {
    printf "after one search: %d kB resident, PSS %d kB; ratios to the bare window at idle: resident %.2f, PSS %.2f" \
        " (goal <= 1.25: %s)\n", a, ap, a / b, ap / bp, ap / bp <= 1.25 ? "met" : "MISSED"
}'
# Flat: from the 10th search on (by then every allocator arena and cache has its working size), the PSS may
# not grow by more than 1 MB over the next 30 searches.
awk '$1 == 1 || $1 == 10 || $1 == 20 || $1 == 30 || $1 == 40 {printf "after %d searches: %d kB resident, PSS %d kB\n", $1, $2, $3}
    $1 == 10 {p10 = $3} $1 == 40 {p40 = $3}
    END {printf "PSS from the 10th to the 40th search: %+d kB (%s)\n", p40 - p10, p40 - p10 <= 1024 ? "flat" : "GROWING"}' \
    "$work/after"
fi

if wanted latency; then
section_start=$SECONDS
lruns=5       # at 50 ms
slow_runs=3   # at 150 ms, where a run takes three times as long: only what the goal needs
pyruns=3      # each run of the reference takes seconds; at 50 ms only, as curl
echo "== the same search through a latency relay at 50 and 150 ms round trips, over http and https" \
    "(median, range; $lruns runs at 50 ms, $slow_runs at 150 ms)"
tls=$work/tls
mkdir -p "$tls"
printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n' > "$tls/server.ext"
key="-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes"
(cd "$tls" && openssl req -x509 $key -keyout ca.key -out ca.pem -days 2 -subj '/CN=Bench CA' &&
    openssl req $key -keyout server.key -out server.csr -subj '/CN=127.0.0.1' &&
    openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial -days 2 -extfile server.ext \
        -out server.pem) > /dev/null 2>&1
stats() { sort -n | awk '{v[NR]=$1} END {printf "%s %s %s\n", v[int((NR+1)/2)], v[1], v[NR]}'; }
free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
start_tls_proxy() {  # site port; sets $proxy_port
    # https comes from nghttpx in front of the plain site, as a real site's front end would serve it: TLS 1.3
    # and HTTP/2 offered (ALPN), so requests made at once can share one connection. It takes no port 0, so a
    # free one is picked, and picked again should another process take it first.
    local log
    for _ in 1 2 3; do
        proxy_port=$(free_port)
        log=$work/nghttpx-$proxy_port.log
        nghttpx --conf=/dev/null "-f127.0.0.1,$proxy_port" "-b127.0.0.1,$1;;proto=http/1.1" --workers=1 \
            --no-ocsp --errorlog-file="$log" --accesslog-file="$work/nghttpx-$proxy_port.access" \
            "$tls/server.key" "$tls/server.pem" > "$work/nghttpx-$proxy_port.out" 2>&1 &
        pids+=($!)
        for _ in $(seq 50); do
            grep -qs "Listening on 127.0.0.1:$proxy_port" "$log" || ! kill -0 "$!" 2>/dev/null && break
            sleep 0.1
        done
        kill -0 "$!" 2>/dev/null && return 0
    done
    echo "bench: nghttpx did not start (log: $log)" >&2
    cat "$log" >&2
    exit 1
}
relay_pid=
start_relay() {  # target port; sets $relay (the address to use, scheme included) and $relay_pid
    relay_out=$work/relay-${#pids[@]}.out
    "$build/tests/net/latency_proxy" --to "$1" --rtt-ms "$rtt" > "$relay_out" 2>&1 &
    relay_pid=$!
    pids+=("$relay_pid")
    for _ in $(seq 50); do grep -qs listening "$relay_out" && break; sleep 0.1; done
    relay=$scheme://$(grep -o '127.0.0.1:[0-9]*' "$relay_out")
}
stop_relay() {  # sets $connections, the connections the relay accepted
    kill -TERM "$relay_pid"
    wait "$relay_pid" 2>/dev/null || true
    connections=$(awk '/^connections/ {print $2}' "$relay_out")
}
# The site logs every request's target (first tab-separated field) as it arrives. Each search must ask for
# the same 21 result pages, each once: reading ahead may not ask twice, nor for a page past the 20th.
search_requests() {  # log first-line searches; prints the verdict, fails when a search asked for other pages
    tail -n +"$2" "$1" | cut -f1 | grep -F '/search?keyword=' | sort | uniq -c |
        awk -v runs="$3" '{total += $1; if ($1 != runs) odd = 1}
            END {
                if (NR == 21 && total == 21 * runs && !odd) {print "21 requests a search at the site"; exit 0}
                printf "%d requests for %d pages in %d searches at the site, NOT 21 A SEARCH\n", total, NR, runs
                exit 1
            }'
}

start_site 0 --behind-relay --log "$work/requests-http"
http_target=${base##*:}
start_site 0 --behind-tls-proxy --log "$work/requests-https"
start_tls_proxy "${base##*:}"
https_target=$proxy_port
ca=("$tls/ca.pem")
failed=0
for link in 50/http 50/https 150/http 150/https; do
    rtt=${link%/*}
    scheme=${link#*/}
    searches=$lruns
    [ "$rtt" = 50 ] || searches=$slow_runs
    if [ "$scheme" = https ]; then
        target=$https_target
        tls_args=("${ca[@]}")
        limit=$((rtt * 23))
        limit_note="21 requests + TCP handshake + TLS 1.3 handshake"
    else
        target=$http_target
        tls_args=()
        limit=$((rtt * 22))
        limit_note="21 requests + TCP handshake"
    fi
    requests=$work/requests-$scheme
    echo "-- $rtt ms round trip, $scheme: sequential limit $limit ms ($limit_note, one round trip each)"

    # The sequential reference: its rows, read from its pages with the search layer, are the ones the
    # program must list, in the same order.
    start_relay "$target"
    pages=$work/pages-$rtt-$scheme
    mkdir -p "$pages"
    : > "$work/fetch-$scheme"
    for run in $(seq $searches); do
        save=()
        [ "$run" = 1 ] && save=(--pages-to "$pages")
        "$build/bench/net/net_search_fetch" "${save[@]}" "$relay" bench "${tls_args[@]}" >> "$work/fetch-$scheme" ||
            failed=1
    done
    read -r fetch_ms fetch_lo fetch_hi < <(awk '{print $1}' "$work/fetch-$scheme" | stats)
    fetch_pages=$(awk '$2 != 21 {bad = 1} END {print bad ? "incomplete" : "21 pages"}' "$work/fetch-$scheme")
    stop_relay
    read -r want_rows want_sum < <("$build/bench/search/search_rows" "$relay" "$pages" || echo "0 none")
    echo "http_request x 21:  $fetch_ms ms ($fetch_lo-$fetch_hi), $fetch_pages ($want_rows rows, checksum" \
        "$want_sum), $connections connections in $searches runs"
    [ "$want_rows" = 400 ] || failed=1

    if [ "$rtt" = 50 ]; then
        start_relay "$target"
        url="$relay/search?keyword=bench"
        curl_args=(-sS --noproxy '*' -o /dev/null "$url")
        for p in $(seq 20); do curl_args+=(-o /dev/null "$url&p=$p"); done
        [ ${#tls_args[@]} -gt 0 ] && curl_args+=(--cacert "${tls_args[0]}")
        : > "$work/curl-$scheme"
        for _ in $(seq $searches); do
            t0=$(date +%s%N)
            curl "${curl_args[@]}" || failed=1
            echo $((($(date +%s%N) - t0) / 1000000)) >> "$work/curl-$scheme"
        done
        read -r curl_ms curl_lo curl_hi < <(stats < "$work/curl-$scheme")
        stop_relay
        echo "curl, one command:  $curl_ms ms ($curl_lo-$curl_hi), $connections connections in $searches runs"
    fi

    start_relay "$target"
    first_request=$(($(wc -l < "$requests") + 1))
    "$build/bench/app/app_search_driver" "$relay" bench $searches "${tls_args[@]}" > "$work/app-$scheme" || failed=1
    read -r app_ms app_lo app_hi < <(awk '{print $1}' "$work/app-$scheme" | stats)
    app_rows=$(awk -v rows="$want_rows" -v sum="$want_sum" '
        ($2 != rows || $3 != sum) && !bad {bad = $2 " rows, checksum " $3}
        END {print NR && !bad ? "the same " rows " rows" : "OTHER ROWS than the sequential fetch (" bad ")"}' \
        "$work/app-$scheme")
    stop_relay
    app_requests=$(search_requests "$requests" "$first_request" "$searches") || failed=1
    echo "lunvek, whole search: $app_ms ms ($app_lo-$app_hi), $app_rows, $app_requests," \
        "$connections connections in $searches runs (start-up's popular searches and version check included)"

    if [ "$rtt" = 50 ]; then
        start_relay "$target"
        python3 "$root/bench/app/python_reference.py" "$relay" bench $pyruns "${tls_args[@]}" \
            > "$work/python-$scheme" || failed=1
        read -r py_ms py_lo py_hi < <(awk '{print $1}' "$work/python-$scheme" | stats)
        stop_relay
        echo "python reference:   $py_ms ms ($py_lo-$py_hi), $connections connections in $pyruns runs"
        awk -v l="$limit" -v f="$fetch_ms" -v c="$curl_ms" -v p="$py_ms" -v a="$app_ms" 'BEGIN {
            printf "curl %.2f of the limit, http_request / curl %.2f; ", c / l, f / c
            printf "lunvek is %.1fx faster than the python reference\n", p / a
        }'
    fi

    awk -v l="$limit" -v r="$rtt" -v f="$fetch_ms" -v a="$app_ms" 'BEGIN {
        printf "http_request %.2f of the limit (goal <= 1.15: %s)\n", f / l, f / l <= 1.15 ? "met" : "MISSED"
        # The program opened its connection at start-up (popular searches), so its search pays no handshake.
        printf "lunvek, whole search: %.2f of the sequential limit (goal <= 0.4: %s), %.2f of 21 round trips\n",
            a / l, a / l <= 0.4 ? "met" : "MISSED", a / (l - r * (l > 22 * r ? 2 : 1))
    }'
    [ "$fetch_pages" = "21 pages" ] && [[ "$app_rows" == "the same "* ]] || failed=1
    # Far beyond noise: without reuse every request pays its own handshake (2x the limit over http).
    awk -v l="$limit" -v f="$fetch_ms" -v a="$app_ms" 'BEGIN {exit !(f / l <= 1.5 && a / l <= 1.6)}' || failed=1
    # A median hides a search that hung until a transfer's stall limit (30 s); none may take 5x the limit.
    if ! awk -v l="$limit" -v h="$app_hi" 'BEGIN {exit !(h / l <= 5)}'; then
        echo "lunvek, whole search: one search took $app_hi ms, STALLED (more than 5x the limit)"
        failed=1
    fi
done
echo "latency section: $((SECONDS - section_start)) s"
if [ "$failed" != 0 ]; then
    echo "latency benchmark: a result was incomplete, rows or requests differed from the sequential search's," \
        "connections were not reused or a search stalled" >&2
    exit 1
fi
fi
