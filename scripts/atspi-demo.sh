#!/usr/bin/env bash
# Shows what a screen reader sees of the running demo: starts the demo (scripts/run.sh's servers
# and app) on a virtual X display inside a private D-Bus session with the accessibility bus, waits
# for the window, prints its AT-SPI tree with scripts/atspi-tree.py and stops everything again.
# Installs what is missing (xvfb, at-spi2-core, python3-pyatspi) and builds into build/ first.
# Exit status: that of atspi-tree.py (1 when an operable control has no name).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
PACKAGES+=("${ACCESSIBILITY_PACKAGES[@]}")
install_packages
configure_and_build
export TAXI_CLIENT="$BUILD_DIR/src/taxi-client"
export TAXI_CITY="$BUILD_DIR/city/taxi-city"
export TAXI_DISPATCH="$BUILD_DIR/dispatch/taxi-dispatch"
export TAXI_DEMO_DIR="${TAXI_DEMO_DIR:-$(mktemp -d)}"
export ROOT_DIR
export SETTLE_S="${SETTLE_S:-8}"

exec dbus-run-session -- bash -c '
    /usr/libexec/at-spi-bus-launcher --launch-immediately &
    bus=$!
    sleep 1
    export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb
    setsid xvfb-run -a "$ROOT_DIR/packaging/taxi-demo.sh" >"$TAXI_DEMO_DIR/demo.out" 2>&1 &
    demo=$!
    sleep "$SETTLE_S"
    rc=0
    timeout 60 /usr/bin/python3 "$ROOT_DIR/scripts/atspi-tree.py" taxi-client || rc=$?
    kill -- -"$demo" 2>/dev/null || true
    kill "$bus" 2>/dev/null || true
    wait 2>/dev/null || true
    exit "$rc"'
