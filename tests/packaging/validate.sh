#!/usr/bin/env bash
# validate.sh TOOL ARGS...: runs a validator on the desktop entry or the AppStream metadata.
# Skips (exit 77) when the tool is not installed; fails on any error or warning it reports.
set -uo pipefail
tool="$1"
shift
if ! command -v "$tool" >/dev/null 2>&1; then
    echo "$tool is not installed: skipped"
    exit 77
fi
output="$("$tool" "$@" 2>&1)"
status=$?
echo "$output"
[ "$status" -eq 0 ] || exit 1
# desktop-file-validate reports hints and warnings with exit code 0; appstreamcli prints W: lines.
if grep -qE '(^|: )(hint|warning|error):|^[WE]: ' <<<"$output"; then
    exit 1
fi
exit 0
