#!/usr/bin/env bash
# The week grid against the cell-by-cell scan over all records (366 days, 20,000 activities), and
# the week page for 01/01/1900 to 31/12/9999 as a ratio to 366 days.
# Builds it first; arguments go to vor_bench_weekgrid.
#   bench/occupancy/run.sh [--full] [--sample N]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build build --target vor_bench_weekgrid >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec build/bin/vor_bench_weekgrid "$@"
