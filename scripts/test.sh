#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test. Exit code: the tests' result.
#   scripts/test.sh [--sanitize] [CTEST ARGS...]
# --sanitize builds into build-sanitize/ with AddressSanitizer and UndefinedBehaviorSanitizer
# and runs the tests there (leaks of third-party libraries: scripts/sanitize/lsan.supp).
set -euo pipefail
if [ "${1:-}" = "--sanitize" ]; then
    shift
    SCRIPT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
    export BUILD_DIR="${BUILD_DIR:-$SCRIPT_DIR/../build-sanitize}"
    CMAKE_EXTRA_ARGS=(-DTAXI_SANITIZE=ON)
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
    export LSAN_OPTIONS="suppressions=$SCRIPT_DIR/sanitize/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
fi
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_packages
ensure_test_locale
configure_and_build

cd "$BUILD_DIR"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j "$(nproc)" "$@"
