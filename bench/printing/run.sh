#!/usr/bin/env bash
# The week printout of a year as PDF for N and 4N operators: time per page and peak memory, the
# large run as a ratio to the small one.
# Builds it first; arguments go to vor_bench_printing.
#   bench/printing/run.sh [--operators N]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build build --target vor_bench_printing >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec build/bin/vor_bench_printing "$@"
