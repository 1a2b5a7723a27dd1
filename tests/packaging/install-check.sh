#!/usr/bin/env bash
# Checks an installed copy of the application: the folder layout under the prefix, the desktop
# entry, metadata, icons, manual pages and documents, the programs' --help, the client starting
# headless and writing its sounds, and the demo launcher starting the app on the demo city.
#
#   install-check.sh --install BUILD_DIR   install BUILD_DIR into a temporary DESTDIR (prefix /usr)
#   install-check.sh --tree ROOT           check a tree already installed with prefix /usr under
#                                          ROOT (for example a .deb unpacked with dpkg -x)
# Every wait is bounded. Exit code 0 when every check passes.
set -euo pipefail

APP_ID="${TAXI_APP_ID:-example.ravocab.Taxi}"
ICON_SIZES=(16 22 24 32 48 64 128 256 512)
PROGRAMS=(taxi-client taxi-dispatch taxi-city taxi-records taxi-demo)

WORK="$(mktemp -d)"
PIDS=()
cleanup() {
    local pid
    for pid in "${PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
pass() { echo "ok: $*"; }

case "${1:-}" in
--install)
    ROOT="$WORK/destdir"
    DESTDIR="$ROOT" cmake --install "$2" --prefix /usr >"$WORK/install.log" 2>&1 ||
        { cat "$WORK/install.log" >&2; echo "FAIL: cmake --install" >&2; exit 1; }
    pass "cmake --install into a temporary DESTDIR"
    ;;
--tree)
    ROOT="$(cd "$2" && pwd)"
    ;;
*)
    echo "usage: $0 --install BUILD_DIR | --tree ROOT" >&2
    exit 2
    ;;
esac
PREFIX="$ROOT/usr"

# The layout: programs, desktop entry, metadata, icons, manual pages, documents.
expected=(
    "share/applications/$APP_ID.desktop"
    "share/metainfo/$APP_ID.metainfo.xml"
    "share/icons/hicolor/scalable/apps/$APP_ID.svg"
    "share/doc/ravocab-taxi/README.md"
    "share/doc/ravocab-taxi/LICENSE"
    "share/doc/ravocab-taxi/copyright"
    "share/doc/ravocab-taxi/changelog.gz"
)
for program in "${PROGRAMS[@]}"; do
    expected+=("bin/$program" "share/man/man1/$program.1.gz")
done
for size in "${ICON_SIZES[@]}"; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/$APP_ID.png")
done
for file in "${expected[@]}"; do
    [ -f "$PREFIX/$file" ] || fail "missing $file"
done
for program in "${PROGRAMS[@]}"; do
    [ -x "$PREFIX/bin/$program" ] || fail "bin/$program is not executable"
done
# Nothing else lands under the prefix (no libraries, headers, tests or benchmarks).
unexpected="$(cd "$PREFIX" && find . -type f | sed 's|^\./||' | sort | grep -vxF -f <(printf '%s\n' "${expected[@]}") || true)"
[ -z "$unexpected" ] || fail "unexpected files installed: $unexpected"
pass "layout under the prefix (${#expected[@]} files)"

# Each PNG icon is a PNG of its size (width and height from the IHDR chunk).
for size in "${ICON_SIZES[@]}"; do
    png="$PREFIX/share/icons/hicolor/${size}x${size}/apps/$APP_ID.png"
    [ -f "$png" ] || continue
    magic="$(od -An -tx1 -N8 "$png" | tr -d ' \n')"
    width=$((16#$(od -An -tx1 -j16 -N4 "$png" | tr -d ' \n')))
    height=$((16#$(od -An -tx1 -j20 -N4 "$png" | tr -d ' \n')))
    [ "$magic" = 89504e470d0a1a0a ] && [ "$width" = "$size" ] && [ "$height" = "$size" ] ||
        fail "icon ${size}x${size} is ${width}x${height} ($magic)"
done
pass "icons at ${ICON_SIZES[*]} px"

# The desktop entry starts an installed program under the icon name that was installed, and
# the metadata names that desktop entry.
desktop="$PREFIX/share/applications/$APP_ID.desktop"
if [ -f "$desktop" ]; then
    exec_program="$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop" | head -n1)"
    [ -x "$PREFIX/bin/$exec_program" ] || fail "Exec=$exec_program is not an installed program"
    grep -qx "Icon=$APP_ID" "$desktop" || fail "the desktop entry's icon is not $APP_ID"
    grep -qx 'Name=Ravocab Taxi' "$desktop" || fail "the desktop entry is not named Ravocab Taxi"
    grep -q '^Comment\[ro\]=' "$desktop" || fail "the desktop entry has no Romanian comment"
fi
metainfo="$PREFIX/share/metainfo/$APP_ID.metainfo.xml"
if [ -f "$metainfo" ]; then
    grep -q "<id>$APP_ID</id>" "$metainfo" || fail "the metadata's id is not $APP_ID"
    grep -q "<launchable type=\"desktop-id\">$APP_ID.desktop</launchable>" "$metainfo" ||
        fail "the metadata does not launch $APP_ID.desktop"
fi
pass "desktop entry and metadata agree"

# Manual pages are gzip files that name their program.
for program in "${PROGRAMS[@]}"; do
    page="$PREFIX/share/man/man1/$program.1.gz"
    [ -f "$page" ] || continue
    name_line="${program//-/\\-} \\- "
    gzip -dc "$page" | grep -qF "$name_line" || fail "manual page of $program has no NAME line"
    gzip -dc "$page" | grep -qi 'usage' || fail "manual page of $program lacks the usage"
    ! gzip -dc "$page" | grep -q "$ROOT\|/build/" || fail "manual page of $program names a build path"
done
pass "manual pages"

# Every program answers --help (the client headless).
export QT_QPA_PLATFORM=offscreen
for program in "${PROGRAMS[@]}"; do
    [ -x "$PREFIX/bin/$program" ] || continue
    if ! timeout 20 "$PREFIX/bin/$program" --help >"$WORK/help.txt" 2>&1 || ! grep -qi 'usage' "$WORK/help.txt"; then
        fail "$program --help"
        cat "$WORK/help.txt" >&2
    fi
done
pass "--help of every program"

# wait_for SECONDS COMMAND...: runs COMMAND every 0.1 s until it succeeds, at most SECONDS.
wait_for() {
    local limit=$(($1 * 10))
    shift
    local tries=0
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -lt "$limit" ] || return 1
        sleep 0.1
    done
}
six_sounds() { [ "$(find "$1" -name '*.mp3' -size +0 2>/dev/null | wc -l)" -eq 6 ]; }
alive() { kill -0 "$1" 2>/dev/null; }

# The installed client starts on its own and writes its six sounds from the program.
docs="$WORK/docs"
"$PREFIX/bin/taxi-client" --documents-dir "$docs" >"$WORK/client.log" 2>&1 &
client=$!
PIDS+=("$client")
if wait_for 30 six_sounds "$docs/AUDIO" && alive "$client"; then
    pass "installed taxi-client starts and writes its sounds"
else
    fail "installed taxi-client did not start and write its sounds"
    cat "$WORK/client.log" >&2
fi
kill "$client" 2>/dev/null || true

# The demo launcher starts the demo city, both dispatches and the client, and stops them all.
demo="$WORK/demo"
TAXI_DEMO_DIR="$demo" setsid "$PREFIX/bin/taxi-demo" >"$WORK/demo.log" 2>&1 &
launcher=$!
PIDS+=("$launcher")
demo_up() { [ -f "$demo/demo.ini" ] && six_sounds "$demo/docs/AUDIO"; }
if wait_for 60 demo_up && alive "$launcher"; then
    pass "taxi-demo starts the demo city, the dispatches and the app"
else
    fail "taxi-demo did not start"
    cat "$WORK/demo.log" "$demo"/*.log >&2 2>/dev/null || true
fi
grep -q '^TilesOsm=http://127.0.0.1:[0-9]*/tiles/' "$demo/demo.ini" 2>/dev/null || fail "demo.ini has no tile service"
kill -TERM "$launcher" 2>/dev/null || true
group_gone() { ! kill -0 -- "-$launcher" 2>/dev/null; }
if wait_for 15 group_gone; then
    pass "closing taxi-demo stops the servers"
else
    fail "taxi-demo left processes running"
    kill -KILL -- "-$launcher" 2>/dev/null || true
fi

if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "every install check passed"
