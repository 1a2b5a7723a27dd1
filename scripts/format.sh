#!/usr/bin/env bash
# Formats every C++ source of the project with clang-format and the project's .clang-format.
#   scripts/format.sh           rewrite the files in place
#   scripts/format.sh --check   list the files that are not formatted; exit 1 when there are any
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

CLANG_FORMAT="${CLANG_FORMAT:-clang-format}"
if ! command -v "$CLANG_FORMAT" >/dev/null 2>&1; then
    echo "format.sh: $CLANG_FORMAT is not installed (apt-get install clang-format)" >&2
    exit 3
fi

mapfile -t FILES < <(git ls-files '*.cpp' '*.h' 2>/dev/null || find src tests bench tools dispatch city -name '*.cpp' -o -name '*.h')

if [ "${1:-}" = "--check" ]; then
    bad=0
    for file in "${FILES[@]}"; do
        if ! "$CLANG_FORMAT" --dry-run --Werror "$file" >/dev/null 2>&1; then
            echo "not formatted: $file"
            bad=1
        fi
    done
    exit "$bad"
fi
"$CLANG_FORMAT" -i "${FILES[@]}"
