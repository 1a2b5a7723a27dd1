#!/usr/bin/env bash
# taxi-demo: the passenger application on the offline demo city.
#
# Starts the demo city's map services (taxi-city: tiles, address look-ups, routes, IP position),
# two local dispatch servers (NUVO TAXI and TIRA TAXI, a few hundred simulated cars each,
# driving on the city's streets) on free loopback ports, writes a deployment file pointing the
# dispatch slots, the reachability probe and every map service at them, and starts taxi-client
# with a documents folder of its own. Closing the window stops the servers. No internet needed.
#
# The programs are taken from the folder of this script (an installed copy), or from
# TAXI_CLIENT, TAXI_CITY and TAXI_DISPATCH when set (the build tree). The demo's files (the
# deployment file, the servers' logs and the app's documents folder) go to TAXI_DEMO_DIR,
# by default $XDG_STATE_HOME/ravocab-taxi/demo (~/.local/state/ravocab-taxi/demo).
set -euo pipefail

if [ "${1:-}" = "--help" ] || [ "${1:-}" = "-h" ]; then
    cat <<'USAGE'
Usage: taxi-demo [TAXI-CLIENT OPTIONS...]
Starts the passenger application on the offline demo city: the city's map services
(taxi-city) and two dispatch servers (taxi-dispatch) with simulated cars on free loopback
ports. Closing the window stops the servers. Options are passed on to taxi-client.

Environment:
  TAXI_DEMO_DIR   folder of the deployment file, the servers' logs and the app's documents
                  (default: $XDG_STATE_HOME/ravocab-taxi/demo, ~/.local/state/ravocab-taxi/demo)
  TAXI_CLIENT, TAXI_CITY, TAXI_DISPATCH
                  the programs to use (default: those beside taxi-demo)
USAGE
    exit 0
fi

HERE="$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)"
CLIENT="${TAXI_CLIENT:-$HERE/taxi-client}"
CITY="${TAXI_CITY:-$HERE/taxi-city}"
SERVER="${TAXI_DISPATCH:-$HERE/taxi-dispatch}"
STATE_HOME="${XDG_STATE_HOME:-${HOME:-/tmp}/.local/state}"
DEMO_DIR="${TAXI_DEMO_DIR:-$STATE_HOME/ravocab-taxi/demo}"
CITY_SEED=1
CITY_CENTER=45.64265,25.58868

for program in "$CLIENT" "$CITY" "$SERVER"; do
    if [ ! -x "$program" ]; then
        echo "taxi-demo: $program is missing" >&2
        exit 4
    fi
done
mkdir -p "$DEMO_DIR/docs"
# A fresh demo opens at street level on its city: the first start of a real install opens on the
# position the IP address gives, at city level, but the demo city is small and crowded.
CITY_DATA="$DEMO_DIR/docs/DATA/VELMORA"
if [ ! -e "$CITY_DATA/Localizare.dba" ]; then
    mkdir -p "$CITY_DATA"
    printf '[1]%s[2]%s[3]16[4]' "${CITY_CENTER%,*}" "${CITY_CENTER#*,}" >"$CITY_DATA/Localizare.dba"
fi

CHILD_PIDS=()
stop_all() {
    local pid
    for pid in "${CHILD_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${CHILD_PIDS[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap stop_all EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# wait_for_line FILE PATTERN WHAT: waits (at most 10 s) until FILE holds a line matching PATTERN.
wait_for_line() {
    local tries=0
    until grep -q "$2" "$1" 2>/dev/null; do
        tries=$((tries + 1))
        if [ "$tries" -gt 100 ]; then
            echo "taxi-demo: $3 did not start; see ${1%.ports}.log" >&2
            exit 4
        fi
        sleep 0.1
    done
}

# start_server NAME PASS_PHRASE CENTER: starts one dispatch and, once it listens, sets NAME_TCP
# and NAME_HTTP to its ports.
start_server() {
    local name="$1" pass="$2" center="$3"
    local ports="$DEMO_DIR/$name.ports"
    rm -f "$ports"
    # The log is rotated at 64 MB (five files at most); start-up errors go to the same file.
    "$SERVER" --tcp-port 0 --http-port 0 --pass-phrase "$pass" --short-name "$name" \
        --cars 300 --center "$center" --speed 2 --city-seed "$CITY_SEED" --city-center "$CITY_CENTER" \
        --log-file "$DEMO_DIR/$name.log" </dev/null >"$ports" 2>>"$DEMO_DIR/$name.log" &
    CHILD_PIDS+=("$!")
    wait_for_line "$ports" '^tcp=' "the $name dispatch server"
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
    CHILD_PIDS+=("$!")
    wait_for_line "$ports" '^http=' "the demo city"
    CITY_HTTP="$(sed -E 's/^http=([0-9]+).*/\1/' "$ports")"
}

start_city

# The built-in pass phrases of the two brands, so the deployment file needs none.
start_server NUVO QORBAND9061mkwtz517260pqvxnr81bzc903WE 45.64265,25.58868
start_server TIRA MirelCabOvio5380wpqlk619024zrmtnc37vbq158HN 45.65100,25.60100

cat >"$DEMO_DIR/demo.ini" <<INI
; Demo deployment written by taxi-demo: both brands on local dispatch servers.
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
# In the background, so that a signal to this script stops the app and the servers at once.
"$CLIENT" --config "$DEMO_DIR/demo.ini" --documents-dir "$DEMO_DIR/docs" "$@" &
CLIENT_PID=$!
CHILD_PIDS+=("$CLIENT_PID")
status=0
wait "$CLIENT_PID" || status=$?
exit "$status"
