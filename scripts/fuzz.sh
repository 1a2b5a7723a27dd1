#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, address and undefined-behaviour checks) into
# build-fuzz/ and runs each of them for SECONDS (default 20), starting from its seed corpus in
# fuzz/corpus/<target>/. New inputs found go to build-fuzz/corpus/, findings to
# build-fuzz/findings/. Prints runs and executions per second of every target.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Exit code: 0 when no target found a fault, 1 when one did, 3 when clang is missing.
set -euo pipefail
ROOT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT_DIR/scripts/setup.sh"
FUZZ_DIR="${FUZZ_DIR:-$ROOT_DIR/build-fuzz}"
SECONDS_EACH="${1:-20}"
shift || true

PACKAGES+=(clang libclang-rt-dev)
install_packages

TARGETS=("$@")
if [ "${#TARGETS[@]}" -eq 0 ]; then
    mapfile -t TARGETS < <(cd "$ROOT_DIR/fuzz/corpus" && ls)
fi

CC=clang CXX=clang++ cmake -S "$ROOT_DIR" -B "$FUZZ_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAXI_FUZZ=ON >/dev/null
cmake --build "$FUZZ_DIR" -j "$(nproc)" --target "${TARGETS[@]}"

export ASAN_OPTIONS="detect_leaks=0:allocator_may_return_null=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
failed=0
printf '%-20s %10s %10s %s\n' target runs exec/s result
for target in "${TARGETS[@]}"; do
    work="$FUZZ_DIR/corpus/$target"
    findings="$FUZZ_DIR/findings/$target"
    mkdir -p "$work" "$findings"
    log="$FUZZ_DIR/$target.log"
    result=ok
    if ! "$FUZZ_DIR/fuzz/$target" -max_total_time="$SECONDS_EACH" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$findings/" "$work" "$ROOT_DIR/fuzz/corpus/$target" >"$log" 2>&1; then
        result="FAULT (see $log and $findings)"
        failed=1
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    printf '%-20s %10s %10s %s\n' "$target" "${runs:--}" "${rate:--}" "$result"
done
exit "$failed"
