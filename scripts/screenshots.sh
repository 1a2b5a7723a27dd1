#!/usr/bin/env bash
# Takes the screenshots of the application's metadata on the demo city, headless:
# build/screenshots/map-ro.png and map-en.png (1024 x 768). They are published on the project's
# web site under the addresses the metadata names; the repository does not keep them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_packages
configure_and_build
cmake --build "$BUILD_DIR" --target taxi-screenshots

OUT="$BUILD_DIR/screenshots"
rm -rf "$OUT" "$BUILD_DIR/screenshots-demo"
# The demo launcher starts the city and the dispatches and hands the deployment to the tool.
TAXI_CLIENT="$BUILD_DIR/packaging/taxi-screenshots" \
    TAXI_CITY="$BUILD_DIR/city/taxi-city" \
    TAXI_DISPATCH="$BUILD_DIR/dispatch/taxi-dispatch" \
    TAXI_DEMO_DIR="$BUILD_DIR/screenshots-demo" \
    QT_QPA_PLATFORM=offscreen \
    "$ROOT_DIR/packaging/taxi-demo.sh" --out "$OUT"
ls -l "$OUT"
