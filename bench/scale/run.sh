#!/usr/bin/env bash
# The scaling benchmark: every database call on 10k, 100k, 1M and 5M demo activities over 1, 30
# and 366 days, on SQLite and on a throw-away PostgreSQL, and an operator with ten years of
# history. The databases are generated once into build/bench-data/ and kept (the first run takes
# some minutes). Extra arguments go to vor_bench_scale (--sizes N,N,... --runs N --no-postgres).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build build --target vor_bench_scale
build/bin/vor_bench_scale --data build/bench-data "$@"
