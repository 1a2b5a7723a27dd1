# Shared by the measurement scripts (sourced, not run): the real programs on loopback, the demo
# city's map services and two dispatch servers with simulated cars, a deployment file for the
# client and a passenger's documents folder. The caller sets MEASURE (its name, for messages)
# and BUILD_DIR; everything started here is stopped and the work folder removed on exit.

CLIENT="$BUILD_DIR/src/taxi-client"
CITY="$BUILD_DIR/city/taxi-city"
SERVER="$BUILD_DIR/dispatch/taxi-dispatch"
for program in "$CLIENT" "$CITY" "$SERVER"; do
    [ -x "$program" ] || { echo "$MEASURE: $program is missing (build first)" >&2; exit 4; }
done

WORK="$(mktemp -d "/tmp/taxi-$MEASURE.XXXXXX")"
PIDS=()
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$WORK"
}
trap cleanup EXIT

wait_for_line() { # FILE PATTERN [TRIES of 0.1 s]
    local tries=0
    until grep -q "$2" "$1" 2>/dev/null; do
        tries=$((tries + 1))
        [ "$tries" -le "${3:-100}" ] || { echo "$MEASURE: $1 never showed $2" >&2; return 4; }
        sleep 0.1
    done
}

# Starts the city and two dispatches of CARS cars each; writes the client's deployment file to
# $WORK/local.ini.
start_local_city() { # CARS
    local seed=1 centre=45.64265,25.58868 city_http nuvo_tcp nuvo_http tira_tcp tira_http
    "$CITY" --port 0 --seed "$seed" --center "$centre" </dev/null >"$WORK/city.ports" 2>"$WORK/city.log" &
    PIDS+=("$!")
    wait_for_line "$WORK/city.ports" '^http=' || exit 4
    city_http="$(sed -nE 's/^http=([0-9]+).*/\1/p' "$WORK/city.ports")"
    start_dispatch() { # NAME PASS CENTER
        "$SERVER" --tcp-port 0 --http-port 0 --pass-phrase "$2" --short-name "$1" --cars "$CARS_EACH" \
            --center "$3" --speed 2 --city-seed "$seed" --city-center "$centre" --log-level debug \
            </dev/null >"$WORK/$1.ports" 2>"$WORK/$1.log" &
        PIDS+=("$!")
        wait_for_line "$WORK/$1.ports" '^tcp=' 300 || exit 4
    }
    CARS_EACH="$1"
    start_dispatch NUVO QORBAND9061mkwtz517260pqvxnr81bzc903WE 45.64265,25.58868
    start_dispatch TIRA MirelCabOvio5380wpqlk619024zrmtnc37vbq158HN 45.65100,25.60100
    read -r nuvo_tcp nuvo_http < <(sed -nE 's/^tcp=([0-9]+) http=([0-9]+).*/\1 \2/p' "$WORK/NUVO.ports")
    read -r tira_tcp tira_http < <(sed -nE 's/^tcp=([0-9]+) http=([0-9]+).*/\1 \2/p' "$WORK/TIRA.ports")
    cat >"$WORK/local.ini" <<INI
[Dispatch1]
Host=127.0.0.1
TcpPort=$nuvo_tcp
HttpPort=$nuvo_http
[Dispatch2]
Host=127.0.0.1
TcpPort=$tira_tcp
HttpPort=$tira_http
[Client]
ProbeHost=127.0.0.1
ProbePort=$nuvo_tcp
[Services]
Photon=http://127.0.0.1:$city_http/photon/
Nominatim=http://127.0.0.1:$city_http/nominatim/
OsrmNearest=http://127.0.0.1:$city_http/osrm/
ArcGis=http://127.0.0.1:$city_http/arcgis/
OsrmRoute=http://127.0.0.1:$city_http/osrm/
Yours=http://127.0.0.1:$city_http/yours/
IpApi=http://127.0.0.1:$city_http/json
TilesOsm=http://127.0.0.1:$city_http/tiles/{z}/{x}/{y}.png
INI
}

new_documents() { # DIR: a passenger who already gave name, phone and the agreement
    mkdir -p "$1/DATA/VELMORA"
    printf '[Settings]\nName=Ana Popescu\nPhone=0722123456\n' >"$1/DATA/VELMORA/Personal.ini"
    printf '[Settings]\nAgreement=1\n' >"$1/DATA/VELMORA/Settings.ini"
}
