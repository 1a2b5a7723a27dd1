#!/usr/bin/env bash
# Installs what is missing, builds into build/ and runs every test. Exit code: the tests' result.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_packages
ensure_test_locale
configure_and_build

cd "$BUILD_DIR"
export QT_QPA_PLATFORM=offscreen
ctest --output-on-failure -j "$(nproc)" "$@"
