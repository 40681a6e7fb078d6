#!/usr/bin/env bash
# Installs what Tessel needs on Debian (12 or later), then configures and builds
# it into ./build (or the folder given as $TESSEL_BUILD_DIR).
#   scripts/setup.sh [--sanitize]   --sanitize: core only, with ASan + UBSan, into build-asan
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake ninja-build g++ ccache pkg-config qt6-base-dev qt6-svg-dev libpugixml-dev libspdlog-dev libgtest-dev
          xvfb xauth x11-apps imagemagick python3)
# The Debian package, its manual pages and the checks of scripts/package.sh.
packages+=(scdoc lintian desktop-file-utils appstream dpkg-dev file)
. scripts/install-missing.sh
install_missing "${packages[@]}"

# Compiler cache: rebuilds of an unchanged file in any checkout beside this one are cache hits.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    export CCACHE_BASEDIR="$(cd .. && pwd)" CCACHE_NOHASHDIR=1
fi

if [ "${1:-}" = "--sanitize" ]; then
    dir=${TESSEL_BUILD_DIR:-build-asan}
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTESSEL_CORE_ONLY=ON -DTESSEL_SANITIZE=ON \
          -DTESSEL_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
else
    dir=${TESSEL_BUILD_DIR:-build}
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
cmake --build "$dir"
