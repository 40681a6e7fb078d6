#!/usr/bin/env bash
# Sets everything up, builds and runs the tests.
#   scripts/test.sh              all tests (widget tests run offscreen)
#   scripts/test.sh --sanitize   the core tests under AddressSanitizer + UBSan
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh "$@"
export QT_QPA_PLATFORM=offscreen
if [ "${1:-}" = "--sanitize" ]; then
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ctest --test-dir "${TESSEL_BUILD_DIR:-build-asan}" -L core --output-on-failure -j2
else
    ctest --test-dir "${TESSEL_BUILD_DIR:-build}" --output-on-failure -j2
fi
