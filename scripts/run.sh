#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts the passenger application.
#
# Without arguments it starts the demo: the demo city's map services (taxi-city: tiles, address
# look-ups, routes, IP position), two local dispatch servers (NUVO TAXI and TIRA TAXI, a few
# hundred simulated cars each, driving on the city's streets) on free loopback ports, a
# deployment file pointing the dispatch slots, the reachability probe and every map service at
# them, and the app with a demo documents folder under build/demo. Closing the window stops
# the servers. No internet is needed.
#
# With arguments they are passed on to taxi-client (for example --config FILE --documents-dir
# DIR) and no server is started.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_packages
configure_and_build

CLIENT="$BUILD_DIR/src/taxi-client"
if [ "$#" -gt 0 ]; then
    exec "$CLIENT" "$@"
fi

# The demo launcher that is also installed as taxi-demo, on the programs of the build tree.
export TAXI_CLIENT="$CLIENT"
export TAXI_CITY="$BUILD_DIR/city/taxi-city"
export TAXI_DISPATCH="$BUILD_DIR/dispatch/taxi-dispatch"
export TAXI_DEMO_DIR="$BUILD_DIR/demo"
exec "$ROOT_DIR/packaging/taxi-demo.sh"
