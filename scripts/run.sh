#!/usr/bin/env bash
# Installs what is missing, builds into build/ and starts the passenger application.
# Arguments are passed on to taxi-client (for example --documents-dir DIR --config FILE).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"

install_packages
configure_and_build

exec "$BUILD_DIR/src/taxi-client" "$@"
