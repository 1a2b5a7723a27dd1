#!/usr/bin/env bash
# Measures how quiet the passenger application is while it waits: the real client, offscreen,
# logged in to two local dispatch servers of 300 cars each, no order, window shown but untouched.
# After a settling time it samples, over the idle window, the context switches (voluntary +
# involuntary, summed over all of the client's threads, from /proc/<pid>/task/*/status) and the
# CPU time the client used, and prints wake-ups per second and the share of one core.
#
# Usage: scripts/measure-idle.sh [IDLE_SECONDS (60)] [SETTLE_SECONDS (10)]
# Environment: BUILD_DIR (default: build/ of this tree) holds the programs; nothing is built.
set -euo pipefail

ROOT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT_DIR/build}"
IDLE="${1:-60}"
SETTLE="${2:-10}"
CLIENT="$BUILD_DIR/src/taxi-client"
CITY="$BUILD_DIR/city/taxi-city"
SERVER="$BUILD_DIR/dispatch/taxi-dispatch"
for program in "$CLIENT" "$CITY" "$SERVER"; do
    [ -x "$program" ] || { echo "measure-idle: $program is missing (build first)" >&2; exit 4; }
done

WORK="$(mktemp -d /tmp/taxi-idle.XXXXXX)"
PIDS=()
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

wait_for_line() { # FILE PATTERN
    local tries=0
    until grep -q "$2" "$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -le 100 ] || { echo "measure-idle: $1 never showed $2" >&2; exit 4; }
        sleep 0.1
    done
}

SEED=1
CENTER=45.64265,25.58868
"$CITY" --port 0 --seed "$SEED" --center "$CENTER" </dev/null >"$WORK/city.ports" 2>"$WORK/city.log" &
PIDS+=("$!")
wait_for_line "$WORK/city.ports" '^http='
CITY_HTTP="$(sed -E 's/^http=([0-9]+).*/\1/' "$WORK/city.ports")"

start_server() { # NAME PASS CENTER
    "$SERVER" --tcp-port 0 --http-port 0 --pass-phrase "$2" --short-name "$1" --cars 300 \
        --center "$3" --speed 2 --city-seed "$SEED" --city-center "$CENTER" \
        </dev/null >"$WORK/$1.ports" 2>"$WORK/$1.log" &
    PIDS+=("$!")
    wait_for_line "$WORK/$1.ports" '^tcp='
}
start_server NUVO QORBAND9061mkwtz517260pqvxnr81bzc903WE 45.64265,25.58868
start_server TIRA MirelCabOvio5380wpqlk619024zrmtnc37vbq158HN 45.65100,25.60100
read -r NUVO_TCP NUVO_HTTP < <(sed -E 's/^tcp=([0-9]+) http=([0-9]+).*/\1 \2/' "$WORK/NUVO.ports")
read -r TIRA_TCP TIRA_HTTP < <(sed -E 's/^tcp=([0-9]+) http=([0-9]+).*/\1 \2/' "$WORK/TIRA.ports")

cat >"$WORK/idle.ini" <<INI
[Dispatch1]
Host=127.0.0.1
TcpPort=$NUVO_TCP
HttpPort=$NUVO_HTTP
[Dispatch2]
Host=127.0.0.1
TcpPort=$TIRA_TCP
HttpPort=$TIRA_HTTP
[Client]
ProbeHost=127.0.0.1
ProbePort=$NUVO_TCP
[Services]
Photon=http://127.0.0.1:$CITY_HTTP/photon/
Nominatim=http://127.0.0.1:$CITY_HTTP/nominatim/
OsrmNearest=http://127.0.0.1:$CITY_HTTP/osrm/
ArcGis=http://127.0.0.1:$CITY_HTTP/arcgis/
OsrmRoute=http://127.0.0.1:$CITY_HTTP/osrm/
Yours=http://127.0.0.1:$CITY_HTTP/yours/
IpApi=http://127.0.0.1:$CITY_HTTP/json
TilesOsm=http://127.0.0.1:$CITY_HTTP/tiles/{z}/{x}/{y}.png
INI

# A passenger who already gave name, phone and the agreement: the client logs in at once.
mkdir -p "$WORK/docs/DATA/VELMORA"
printf '[Settings]\nName=Ana Popescu\nPhone=0722123456\n' >"$WORK/docs/DATA/VELMORA/Personal.ini"
printf '[Settings]\nAgreement=1\n' >"$WORK/docs/DATA/VELMORA/Settings.ini"

QT_QPA_PLATFORM=offscreen "$CLIENT" --config "$WORK/idle.ini" --documents-dir "$WORK/docs" \
    >"$WORK/client.log" 2>&1 &
CLIENT_PID=$!
PIDS+=("$CLIENT_PID")
sleep "$SETTLE"
kill -0 "$CLIENT_PID" 2>/dev/null || { echo "measure-idle: the client ended early" >&2; cat "$WORK/client.log" >&2; exit 4; }

cpu_ticks() { # utime + stime of the whole process (fields 14 and 15, after the command name)
    sed -E 's/^.*\) //' /proc/"$CLIENT_PID"/stat | awk '{print $12 + $13}'
}
per_thread() { # TID COMM SWITCHES, one line per thread
    local f
    for f in /proc/"$CLIENT_PID"/task/*; do
        printf '%s %s %s\n' "${f##*/}" "$(tr ' ' '_' <"$f/comm" 2>/dev/null)" "$(awk '/ctxt_switches/ {s += $2} END {print s + 0}' "$f/status" 2>/dev/null)"
    done | sort -k1,1
}

HZ="$(getconf CLK_TCK)"
per_thread >"$WORK/threads.before"
L0="$(cat "$WORK/NUVO.log" "$WORK/TIRA.log" | wc -l)"
C0="$(cpu_ticks)"; T0="$(date +%s.%N)"
sleep "$IDLE"
C1="$(cpu_ticks)"; T1="$(date +%s.%N)"
per_thread >"$WORK/threads.after"
# Threads present at both ends count their difference, threads started meanwhile all of theirs.
# (A pool thread that ends inside the window takes its last switches with it: a small undercount.)
S0=0
S1="$(join -a 2 -e 0 -o 2.3,1.3 "$WORK/threads.before" "$WORK/threads.after" | awk '{s += $1 - $2} END {print s + 0}')"
L1="$(cat "$WORK/NUVO.log" "$WORK/TIRA.log" | wc -l)"
THREADS="$(ls /proc/"$CLIENT_PID"/task | wc -l)"

awk -v s0="$S0" -v s1="$S1" -v c0="$C0" -v c1="$C1" -v t0="$T0" -v t1="$T1" -v hz="$HZ" -v th="$THREADS" 'BEGIN {
    secs = t1 - t0; cpu = (c1 - c0) / hz;
    printf "idle window      %.1f s, %d threads\n", secs, th;
    printf "wake-ups         %.1f per second (%d context switches; goal < 20/s)\n", (s1 - s0) / secs, s1 - s0;
    printf "CPU              %.2f s = %.3f %% of one core (goal < 0.2 %%)\n", cpu, 100 * cpu / secs;
}'
echo "dispatch log lines (messages both ways) during the window: $((L1 - L0))"
[ -z "${KEEP_LOGS:-}" ] || { cp "$WORK"/*.log /tmp/; echo "logs copied to /tmp"; }
echo "context switches per thread during the window:"
join -a 2 -e 0 -o 0,2.2,2.3,1.3 "$WORK/threads.before" "$WORK/threads.after" |
    awk '{d = $3 - $4; if (d > 0) printf "  %-7s %-18s %d\n", $1, $2, d}' | sort -k3 -nr
