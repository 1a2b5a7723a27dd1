#!/usr/bin/env bash
# Builds the Debian package of the application (CPack's DEB generator) into build/package and
# checks it: its control data, lintian (when installed), and the package unpacked into a clean
# folder with every installed program started headless (tests/packaging/install-check.sh).
#
#   scripts/package.sh             build and check the .deb
#   scripts/package.sh --install   also install it on this machine with apt-get and start the
#                                  installed taxi-client --help (as root or through sudo)
# Prints the path of the .deb on its last line.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

INSTALL=0
if [ "${1:-}" = "--install" ]; then
    INSTALL=1
elif [ "$#" -gt 0 ]; then
    echo "usage: $0 [--install]" >&2
    exit 2
fi

PACKAGES+=("${PACKAGING_PACKAGES[@]}")
install_packages
configure_and_build

OUT_DIR="$BUILD_DIR/package"
rm -rf "$OUT_DIR"
mkdir -p "$OUT_DIR"
(cd "$BUILD_DIR" && cpack -G DEB -B "$OUT_DIR" --config "$BUILD_DIR/CPackConfig.cmake")
DEB="$(find "$OUT_DIR" -maxdepth 1 -name '*.deb' | head -n1)"
if [ -z "$DEB" ]; then
    echo "error: cpack made no .deb" >&2
    exit 1
fi

echo "== control data"
dpkg-deb -I "$DEB"
depends="$(dpkg-deb -f "$DEB" Depends)"
for lib in libqt6widgets6 libqt6multimedia6 libqt6network6 gstreamer1.0-plugins-good; do
    if ! grep -q "$lib" <<<"$depends"; then
        echo "error: Depends lacks $lib: $depends" >&2
        exit 1
    fi
done

if command -v lintian >/dev/null 2>&1; then
    echo "== lintian"
    # Errors and warnings fail the package (tags that do not apply: packaging/lintian-suppressed).
    lintian --fail-on error,warning --suppress-tags-from-file "$ROOT_DIR/packaging/lintian-suppressed" "$DEB"
fi

echo "== the package unpacked into a clean folder"
TREE="$(mktemp -d)"
trap 'rm -rf "$TREE"' EXIT
dpkg -x "$DEB" "$TREE"
TAXI_APP_ID="$(dpkg-deb --fsys-tarfile "$DEB" | tar -t | sed -n 's|^\./usr/share/applications/\(.*\)\.desktop$|\1|p')" \
    "$ROOT_DIR/tests/packaging/install-check.sh" --tree "$TREE"

if [ "$INSTALL" -eq 1 ]; then
    echo "== installed on this machine"
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo -n)
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "$DEB"
    QT_QPA_PLATFORM=offscreen timeout 20 /usr/bin/taxi-client --help
fi

echo "$DEB"
