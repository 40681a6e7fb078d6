#!/usr/bin/env bash
# Sets everything up, builds and starts Tessel. With no camera hardware the
# port list offers the simulated cameras of the bundled serial library.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Tessel on a virtual X server (xvfb-run)." >&2
    exec xvfb-run -a -s "-screen 0 1280x1024x24" build/bin/tessel "$@"
fi
exec build/bin/tessel "$@"
