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
MEASURE=idle
source "$ROOT_DIR/scripts/local-city.sh"
start_local_city 300
# A passenger who already gave name, phone and the agreement: the client logs in at once.
new_documents "$WORK/docs"

QT_QPA_PLATFORM=offscreen "$CLIENT" --config "$WORK/local.ini" --documents-dir "$WORK/docs" \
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
