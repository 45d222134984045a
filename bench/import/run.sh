#!/usr/bin/env bash
# The vorserver import of the demo data as CSV files, against the demo fill of the same rows, on
# SQLite and (when installed) a throw-away PostgreSQL.
# Builds it first; arguments go to vor_bench_import.
#   bench/import/run.sh [--activities N]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build build --target vor_bench_import >/dev/null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
exec build/bin/vor_bench_import "$@"
