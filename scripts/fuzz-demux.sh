#!/usr/bin/env bash
# The DeMux library's fuzz target alone (see scripts/fuzz.sh, which runs every target).
#   scripts/fuzz-demux.sh [SECONDS]
exec "$(dirname "$0")/fuzz.sh" "${1:-60}" demux
