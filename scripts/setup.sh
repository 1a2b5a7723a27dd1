#!/usr/bin/env bash
# Shared set-up of run.sh and test.sh: makes sure the Debian packages that the build and the
# tests need are installed, then configures and builds the project into build/.
# Meant to be sourced; sets BUILD_DIR.

set -euo pipefail

ROOT_DIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD_DIR="${BUILD_DIR:-$ROOT_DIR/build}"
# Options the calling script adds to the configuration (test.sh --sanitize, say).
CMAKE_EXTRA_ARGS=("${CMAKE_EXTRA_ARGS[@]}")

PACKAGES=(
    g++ cmake make pkg-config
    qt6-base-dev qt6-base-dev-tools
    qt6-positioning-dev qt6-multimedia-dev qt6-websockets-dev qt6-svg-dev qt6-httpserver-dev
    libqt6svg6 qt6-qpa-plugins
    zlib1g-dev
    locales
    dbus
    gstreamer1.0-plugins-good
    clang-format
    strace
    desktop-file-utils appstream
)

# What scripts/package.sh needs besides: dpkg-shlibdeps for the package's dependencies, lintian.
PACKAGING_PACKAGES=(
    dpkg-dev fakeroot lintian
)

# What scripts/atspi-demo.sh needs besides: a virtual X display, the accessibility bus, its
# Python client.
ACCESSIBILITY_PACKAGES=(
    xvfb xauth at-spi2-core python3-pyatspi
)

missing_packages() {
    local pkg
    for pkg in "${PACKAGES[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            printf '%s\n' "$pkg"
        fi
    done
}

install_packages() {
    local missing
    mapfile -t missing < <(missing_packages)
    [ "${#missing[@]}" -eq 0 ] && return 0
    echo "Installing missing packages: ${missing[*]}"
    local sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        if command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
            sudo=(sudo)
        else
            echo "error: these packages are missing and this user cannot install them: ${missing[*]}" >&2
            echo "       install them with: sudo apt-get install ${missing[*]}" >&2
            exit 3
        fi
    fi
    export DEBIAN_FRONTEND=noninteractive
    if ! "${sudo[@]}" apt-get update -qq || ! "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
        echo "error: apt-get could not install: ${missing[*]}" >&2
        exit 3
    fi
}

# Tests check that numbers keep "." under a decimal-comma locale; make one available.
ensure_test_locale() {
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        localedef -i de_DE -f UTF-8 de_DE.UTF-8 >/dev/null 2>&1 || true
    fi
}

configure_and_build() {
    cmake -S "$ROOT_DIR" -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAXI_WERROR=ON "${CMAKE_EXTRA_ARGS[@]}"
    cmake --build "$BUILD_DIR" -j "$(nproc)"
}
