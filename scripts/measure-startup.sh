#!/usr/bin/env bash
# Measures how fast the passenger application shows its first map with cars, and how much
# memory it holds with 10,000 cars on the map: the real client, offscreen, logged in to two local
# dispatch servers of 5,000 cars each and the demo city's tile server.
#
# Three figures per start (the client writes time-stamped marks when TAXI_MEASURE_STARTUP is set):
# "map", launch to the first painted map; "cars", launch to the first map frame showing cars,
# which includes the connection's own timing (the message channel is first opened about five
# seconds after start); and "list -> cars", the first car list's arrival to that frame. "Warm" runs twice on
# the same data folder and takes the second (program, libraries and map tiles in the page cache
# and on disk); "cold" runs on a fresh data folder (no tiles on disk) after dropping the page
# cache when allowed (root), so the libraries come from disk too. Memory is read from
# /proc/<pid>/status (VmRSS now, VmHWM the peak) once the cars have been on the map for a while.
#
# Usage: scripts/measure-startup.sh [CARS_PER_DISPATCH (5000)] [SETTLE_SECONDS (6)]
# Environment: BUILD_DIR (default: build/ of this tree) holds the programs; nothing is built.
set -euo pipefail

ROOT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT_DIR/build}"
CARS="${1:-5000}"
SETTLE="${2:-6}"
MEASURE=startup
source "$ROOT_DIR/scripts/local-city.sh"
start_local_city "$CARS"

# One start: prints the milliseconds from launch to the first painted map, from launch to the
# first map frame with cars, and from the first car list's arrival to that frame; with MEMORY=1
# also waits SETTLE seconds and prints VmRSS and VmHWM. The client is stopped after.
mark_of() { # LOG WHAT -> epoch ns
    sed -nE "s/.*: $2: epoch_ns=([0-9]+).*/\1/p" "$1" | head -1
}
run_client() { # DOCUMENTS LOG
    local start pid frame list cars rss hwm
    start="$(date +%s%N)"
    TAXI_MEASURE_STARTUP=1 QT_QPA_PLATFORM=offscreen "$CLIENT" --config "$WORK/local.ini" \
        --documents-dir "$1" >"$2" 2>&1 &
    pid=$!
    PIDS+=("$pid")
    if ! wait_for_line "$2" 'first map frame with cars' 300; then
        cat "$2" >&2
        kill "$pid" 2>/dev/null || true
        return 4
    fi
    frame="$(mark_of "$2" 'first map frame')"
    list="$(mark_of "$2" 'first car list')"
    cars="$(mark_of "$2" 'first map frame with cars')"
    awk -v s="$start" -v f="$frame" -v l="$list" -v c="$cars" 'BEGIN {
        printf "map %6.1f ms   cars %7.1f ms   list -> cars %6.1f ms", (f - s) / 1e6, (c - s) / 1e6, (c - l) / 1e6 }'
    if [ "${MEMORY:-0}" = 1 ]; then
        sleep "$SETTLE"
        rss="$(awk '/^VmRSS/ {print $2}' /proc/"$pid"/status)"
        hwm="$(awk '/^VmHWM/ {print $2}' /proc/"$pid"/status)"
        printf '   resident %6.1f MB (peak %6.1f MB)' "$(awk -v k="$rss" 'BEGIN {print k / 1024}')" \
            "$(awk -v k="$hwm" 'BEGIN {print k / 1024}')"
    fi
    printf '\n'
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
}

echo "client start-up, 2 dispatches x $CARS cars, offscreen"
DOCS="$WORK/docs-warm"
new_documents "$DOCS"
printf 'first (fills the tile cache)  '; run_client "$DOCS" "$WORK/client1.log"
printf 'warm                          '; MEMORY=1 run_client "$DOCS" "$WORK/client2.log"
COLD="$WORK/docs-cold"
new_documents "$COLD"
if sync && echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; then
    printf 'cold (page cache dropped)     '
else
    printf 'cold (fresh data folder only) '
fi
run_client "$COLD" "$WORK/client3.log"
[ -z "${KEEP_LOGS:-}" ] || { cp "$WORK"/*.log /tmp/; echo "logs copied to /tmp"; }
