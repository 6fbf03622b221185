#!/usr/bin/env bash
# Starts the Framewright window from the build folder given as $1.
set -euo pipefail
build=${1:-build}
program="$build/bin/framewright"
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "framewright: no display (DISPLAY is not set); start it under a virtual one with: xvfb-run -a $program" >&2
  exit 2
fi
exec "$program"
