#!/usr/bin/env bash
# Kills the record writer (taxi-save-writer) with SIGKILL in the middle of its saves and checks
# after every kill that each record file holds its old or its new content, whole, and that the
# next start removes any temporary copy a kill left beside the files.
#   scripts/crash-saves.sh [RANDOM_KILLS] [KILLS_PER_STEP]
# RANDOM_KILLS (default 1500): kills at random moments of a writer that saves without pause.
# KILLS_PER_STEP (default 300): kills on entering each system call of one save (open, write,
# sync, link, rename, close ...), through strace's fault injection; 0 skips this part.
# Needs a built tree (BUILD_DIR, default build/). Exit code 1 when any file was found damaged.
set -euo pipefail
ROOT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT_DIR/build}"
WRITER="$BUILD_DIR/tools/save-writer/taxi-save-writer"
RANDOM_KILLS="${1:-1500}"
PER_STEP="${2:-300}"
[ -x "$WRITER" ] || cmake --build "$BUILD_DIR" --target taxi-save-writer >/dev/null
export QT_QPA_PLATFORM=offscreen

WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
DIR="$WORK/data"
mkdir -p "$DIR"
faults=0 kills=0 leftovers_seen=0 leftovers_removed=0 generations="0 0"

# Checks the files after a kill; $1 = the output of the killed writer.
check_after() {
    local last result
    last=$(sed -n 's/^saved //p' "$1" | tail -1)
    local removed
    removed=$(sed -n 's/^removed //p' "$1" | head -1)
    leftovers_removed=$((leftovers_removed + ${removed:-0}))
    # shellcheck disable=SC2086
    result=$("$WRITER" check "$DIR" ${last:-$generations}) || {
        faults=$((faults + 1))
        echo "$result"
    }
    generations=$(sed -n 's/^generation \([0-9]* [0-9]*\).*/\1/p' <<<"$result")
    leftovers_seen=$((leftovers_seen + $(sed -n 's/.*leftovers \([0-9]*\).*/\1/p' <<<"$result")))
    kills=$((kills + 1))
}

started=$SECONDS
for ((i = 0; i < RANDOM_KILLS; i++)); do
    "$WRITER" loop "$DIR" >"$WORK/out" 2>/dev/null &
    pid=$!
    sleep "0.0$((RANDOM % 90 + 10))"
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    check_after "$WORK/out"
done
echo "random kills: $kills, damaged files after a kill: $faults, leftovers seen: $leftovers_seen, removed at the next start: $leftovers_removed ($((SECONDS - started)) s)"

if [ "$PER_STEP" -gt 0 ]; then
    if ! command -v strace >/dev/null 2>&1; then
        echo "strace is not installed: kills at each step skipped (apt-get install strace)" >&2
        exit $((faults > 0))
    fi
    started=$SECONDS
    step_kills=0 step_faults_before=$faults steps=0
    for call in openat write fdatasync fsync linkat renameat renameat2 rename ftruncate close unlink; do
        # The save is the last thing the writer does: its calls are the last invocations.
        strace -qq -e trace="$call" -o "$WORK/trace" "$WRITER" once "$DIR" >"$WORK/out" 2>/dev/null
        generations=$(sed -n 's/^saved //p' "$WORK/out")
        total=$(wc -l <"$WORK/trace")
        first=$((total > 12 ? total - 11 : 1))
        for ((k = first; k <= total; k++)); do
            steps=$((steps + 1))
            for ((r = 0; r < PER_STEP; r++)); do
                (strace -qq -o /dev/null -e trace="$call" -e inject="$call":signal=KILL:when="$k" \
                    "$WRITER" once "$DIR" >"$WORK/out" 2>/dev/null || true) 2>/dev/null
                check_after "$WORK/out"
                step_kills=$((step_kills + 1))
            done
        done
    done
    echo "kills at each step: $steps steps x $PER_STEP = $step_kills kills, damaged files after a kill: $((faults - step_faults_before)), leftovers seen: $leftovers_seen, removed at the next start: $leftovers_removed ($((SECONDS - started)) s)"
fi
"$WRITER" once "$DIR" >"$WORK/out"
remaining=$(find "$DIR" -type f ! -name '*.dba' | wc -l)
echo "total: $kills kills, $faults damaged, $remaining leftovers after a clean start"
[ "$faults" -eq 0 ] && [ "$remaining" -eq 0 ]
