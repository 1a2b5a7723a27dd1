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

DEMO_DIR="$BUILD_DIR/demo"
mkdir -p "$DEMO_DIR/docs"
SERVER="$BUILD_DIR/dispatch/taxi-dispatch"
CITY="$BUILD_DIR/city/taxi-city"
CITY_SEED=1
CITY_CENTER=45.64265,25.58868
SERVER_PIDS=()

stop_servers() {
    local pid
    for pid in "${SERVER_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${SERVER_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap stop_servers EXIT

# start_server NAME PASS_PHRASE CENTER: starts one server and, once it listens, sets NAME_TCP and
# NAME_HTTP to its ports.
start_server() {
    local name="$1" pass="$2" center="$3"
    local ports="$DEMO_DIR/$name.ports"
    rm -f "$ports"
    "$SERVER" --tcp-port 0 --http-port 0 --pass-phrase "$pass" --short-name "$name" \
        --cars 300 --center "$center" --speed 2 --city-seed "$CITY_SEED" --city-center "$CITY_CENTER" </dev/null >"$ports" 2>"$DEMO_DIR/$name.log" &
    SERVER_PIDS+=("$!")
    local tries=0
    until grep -q '^tcp=' "$ports" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "error: the $name dispatch server did not start; see $DEMO_DIR/$name.log" >&2
            exit 4
        fi
        sleep 0.1
    done
    local tcp http
    read -r tcp http < <(sed -E 's/^tcp=([0-9]+) http=([0-9]+).*/\1 \2/' "$ports")
    printf -v "${name}_TCP" '%s' "$tcp"
    printf -v "${name}_HTTP" '%s' "$http"
}

# start_city: starts the demo city's services and sets CITY_HTTP to their port.
start_city() {
    local ports="$DEMO_DIR/CITY.ports"
    rm -f "$ports"
    "$CITY" --port 0 --seed "$CITY_SEED" --center "$CITY_CENTER" </dev/null >"$ports" 2>"$DEMO_DIR/CITY.log" &
    SERVER_PIDS+=("$!")
    local tries=0
    until grep -q '^http=' "$ports" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "error: the demo city did not start; see $DEMO_DIR/CITY.log" >&2
            exit 4
        fi
        sleep 0.1
    done
    CITY_HTTP="$(sed -E 's/^http=([0-9]+).*/\1/' "$ports")"
}

start_city

# The built-in pass phrases of the two brands, so the deployment file needs none.
start_server NUVO QORBAND9061mkwtz517260pqvxnr81bzc903WE 45.64265,25.58868
start_server TIRA MirelCabOvio5380wpqlk619024zrmtnc37vbq158HN 45.65100,25.60100

cat >"$DEMO_DIR/demo.ini" <<INI
; Demo deployment written by scripts/run.sh: both brands on local dispatch servers.
[Dispatch1]
Host=127.0.0.1
TcpPort=$NUVO_TCP
HttpPort=$NUVO_HTTP

[Dispatch2]
Host=127.0.0.1
TcpPort=$TIRA_TCP
HttpPort=$TIRA_HTTP

[Client]
; Any port that accepts connections tells the app that the network is there.
ProbeHost=127.0.0.1
ProbePort=$NUVO_TCP

[Services]
; Every map service of the app answered by the demo city (taxi-city).
Photon=http://127.0.0.1:$CITY_HTTP/photon/
Nominatim=http://127.0.0.1:$CITY_HTTP/nominatim/
OsrmNearest=http://127.0.0.1:$CITY_HTTP/osrm/
ArcGis=http://127.0.0.1:$CITY_HTTP/arcgis/
OsrmRoute=http://127.0.0.1:$CITY_HTTP/osrm/
Yours=http://127.0.0.1:$CITY_HTTP/yours/
IpApi=http://127.0.0.1:$CITY_HTTP/json
TilesOsm=http://127.0.0.1:$CITY_HTTP/tiles/{z}/{x}/{y}.png
INI

echo "Demo: city services on http://127.0.0.1:$CITY_HTTP (seed $CITY_SEED)"
echo "      NUVO TAXI on 127.0.0.1:$NUVO_TCP (http $NUVO_HTTP), TIRA TAXI on 127.0.0.1:$TIRA_TCP (http $TIRA_HTTP)"
echo "      server logs in $DEMO_DIR, documents in $DEMO_DIR/docs"
"$CLIENT" --config "$DEMO_DIR/demo.ini" --documents-dir "$DEMO_DIR/docs"
