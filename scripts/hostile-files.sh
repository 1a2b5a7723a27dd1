#!/usr/bin/env bash
# Every record file the app keeps, on a full disk and damaged, through taxi-records and the
# start-up clean-up of taxi-save-writer:
#   - full disk: a small file system (a 64 KB tmpfs in a private mount namespace) is filled up,
#     then one more save of each file must fail with an error and leave the file as it was;
#   - damaged: five good rows of each table file followed by random bytes; an append must keep
#     the five, add the sixth and keep the random lines aside in "NAME.damaged";
#   - the start-up clean-up removes its own leftovers only, never a person's backup files.
#   scripts/hostile-files.sh [ROUNDS]   (ROUNDS of the damaged-file check, default 3)
# Needs a built tree (BUILD_DIR, default build/). Exit code 1 when any check failed.
set -euo pipefail
ROOT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT_DIR/build}"
RECORDS="$BUILD_DIR/tools/taxi-records/taxi-records"
WRITER="$BUILD_DIR/tools/save-writer/taxi-save-writer"
ROUNDS="${1:-3}"
export QT_QPA_PLATFORM=offscreen

SINGLES=(Localizare.dba UltimaAdresa.dba HardwareKey.dba MapsKey.dba DefaultMap.dba Programare.dba
    MasiniFavorite.dba MasiniBlocate.dba IstoricComanda.dba)
TABLES=(Istoric.dba Mesaje.dba AdreseFavorite.dba AlteAdrese.dba)

# The full-disk part, run inside its own mount namespace: $2 = the folder to mount on.
if [ "${1:-}" = "--full-disk" ]; then
    DIR="$2"
    mount -t tmpfs -o size=64k tmpfs "$DIR"
    failures=0 files=0 rows_kept=0
    fill() { dd if=/dev/zero of="$DIR/fill" bs=1k 2>/dev/null || true; sync; }
    for name in "${TABLES[@]}"; do
        for k in 1 2 3 4 5; do "$RECORDS" append "$DIR/$name" "[1]$name row $k[2]" >/dev/null; done
        before=$(sha256sum <"$DIR/$name")
        fill
        if "$RECORDS" append "$DIR/$name" "[1]one more[2]" >/dev/null 2>&1; then
            echo "FAULT $name: an append on a full disk reported success"
            failures=$((failures + 1))
        fi
        if [ "$(sha256sum <"$DIR/$name")" != "$before" ]; then
            echo "FAULT $name: changed by a failed append on a full disk"
            failures=$((failures + 1))
        fi
        rows_kept=$((rows_kept + $("$RECORDS" read "$DIR/$name" | grep -c '^[0-9]*: ')))
        files=$((files + 1))
        rm -f "$DIR/fill"
    done
    for name in "${SINGLES[@]}"; do
        "$RECORDS" write "$DIR/$name" "[1]$name earlier[2]"
        before=$(sha256sum <"$DIR/$name")
        fill
        if "$RECORDS" write "$DIR/$name" "[1]$name later, longer than before[2]" 2>/dev/null; then
            echo "FAULT $name: a write on a full disk reported success"
            failures=$((failures + 1))
        fi
        if [ "$(sha256sum <"$DIR/$name")" != "$before" ]; then
            echo "FAULT $name: changed by a failed write on a full disk"
            failures=$((failures + 1))
        fi
        files=$((files + 1))
        rm -f "$DIR/fill"
    done
    leftovers=$(find "$DIR" -name '*.taxi-saving-*' | wc -l)
    echo "full disk: $files files, $failures faults, table rows kept $rows_kept of $((5 * ${#TABLES[@]})), temporary copies left $leftovers"
    umount "$DIR"
    [ "$failures" -eq 0 ] && [ "$leftovers" -eq 0 ]
    exit
fi

[ -x "$RECORDS" ] || cmake --build "$BUILD_DIR" --target taxi-records >/dev/null
[ -x "$WRITER" ] || cmake --build "$BUILD_DIR" --target taxi-save-writer >/dev/null
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
faults=0

# 1. Full disk.
mkdir -p "$WORK/small"
if unshare --user --map-root-user --mount true 2>/dev/null; then
    unshare --user --map-root-user --mount "$0" --full-disk "$WORK/small" || faults=$((faults + 1))
elif [ "$(id -u)" = 0 ] && unshare --mount true 2>/dev/null; then
    unshare --mount "$0" --full-disk "$WORK/small" || faults=$((faults + 1))
else
    echo "full disk: skipped (no private mount namespace here)"
fi

# 2. Damaged table files: five good rows, then random bytes.
kept=0 expected=0
for ((round = 0; round < ROUNDS; round++)); do
    for name in "${TABLES[@]}"; do
        file="$WORK/$round-$name"
        for k in 1 2 3 4 5; do "$RECORDS" append "$file" "[1]row $k[2]" >/dev/null; done
        head -c 4000 /dev/urandom | tr "\n\r" "##" | LC_ALL=C fold -b -w 55 >>"$file"
        echo >>"$file"
        garbage=$(($(wc -l <"$file") - 5))
        row=$("$RECORDS" append "$file" "[1]row 6[2]")
        rows=$("$RECORDS" read "$file" | grep -c '^[0-9]*: ')
        aside=$(wc -l <"$file.damaged")
        kept=$((kept + rows))
        expected=$((expected + 6))
        if [ "$row" != 6 ] || [ "$rows" != 6 ] || [ "$aside" != "$garbage" ]; then
            echo "FAULT $name: after the append row $row, $rows rows, $aside of $garbage damaged lines kept aside"
            faults=$((faults + 1))
        fi
    done
done
echo "damaged tables: $((ROUNDS * ${#TABLES[@]})) files, good rows kept $kept of $expected"

# 3. Start-up clean-up: a person's backups stay, the saves' own leftovers go.
mkdir -p "$WORK/start"
own=(Istoric.dba.taxi-saving-aB3xY9 Settings.ini.taxi-saving-Qw12Er)
theirs=(Istoric.dba.backup Settings.ini.old123 Istoric.dba.aB3xY9 Mesaje.dba.copy01)
for name in "${own[@]}" "${theirs[@]}"; do : >"$WORK/start/$name"; done
"$WRITER" once "$WORK/start" >/dev/null
deleted=0
for name in "${theirs[@]}"; do [ -e "$WORK/start/$name" ] || deleted=$((deleted + 1)); done
left=0
for name in "${own[@]}"; do [ -e "$WORK/start/$name" ] && left=$((left + 1)); done
echo "start-up clean-up: ${#theirs[@]} files of a person, $deleted deleted; ${#own[@]} leftovers of saves, $left left"
[ "$deleted" -eq 0 ] && [ "$left" -eq 0 ] || faults=$((faults + 1))

[ "$faults" -eq 0 ]
