#!/usr/bin/env bash
# Host start-up against a minimal Qt window, both launched to their first frame (offscreen).
#   bench/startup/run.sh [--runs N]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build build --target vor_bench_startup PKG_VOR00220
build/bin/vor_bench_startup --data build/bench-data "$@"
