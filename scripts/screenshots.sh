#!/usr/bin/env bash
# Writes pictures of the application to build/screenshots/, headless:
# - every screen in both languages at a phone's size (420 x 760) and a desktop's size
#   (1280 x 900), from the screens test, which also checks each screen's layout by geometry
#   (<language>-<phone|desktop>-<screen>.png, a question beside its screen as ...-box.png);
# - the screenshots of the application's metadata on the demo city: map-ro.png and map-en.png
#   (1024 x 768), published on the project's web site under the addresses the metadata names.
# The repository keeps none of them.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_packages
configure_and_build
cmake --build "$BUILD_DIR" --target taxi-screenshots tst_screens

OUT="$BUILD_DIR/screenshots"
rm -rf "$OUT" "$BUILD_DIR/screenshots-demo"
mkdir -p "$OUT"
export QT_QPA_PLATFORM=offscreen
TAXI_SCREENSHOTS="$OUT" "$BUILD_DIR/tests/journeys/tst_screens"
# The demo launcher starts the city and the dispatches and hands the deployment to the tool.
TAXI_CLIENT="$BUILD_DIR/packaging/taxi-screenshots" \
    TAXI_CITY="$BUILD_DIR/city/taxi-city" \
    TAXI_DISPATCH="$BUILD_DIR/dispatch/taxi-dispatch" \
    TAXI_DEMO_DIR="$BUILD_DIR/screenshots-demo" \
    "$ROOT_DIR/packaging/taxi-demo.sh" --out "$OUT"
echo "$(find "$OUT" -name '*.png' | wc -l) pictures in $OUT"
