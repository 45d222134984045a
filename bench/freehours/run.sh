#!/usr/bin/env bash
# The free-hours benchmark: one GetHorasLivres for 1,000 operators over 366 days against
# GetAtividade for the same rows. Builds it first; the database is generated once, in
# build/bench-data, and kept.
#   bench/freehours/run.sh [--operators N] [--runs N]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build build --target vor_bench_freehours
mkdir -p build/bench-data
operators=1000
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --operators) operators="$2"; shift 2 ;;
    --runs) args+=(--runs "$2"); shift 2 ;;
    *) echo "usage: bench/freehours/run.sh [--operators N] [--runs N]" >&2; exit 2 ;;
  esac
done
build/bin/vor_bench_freehours --db "sqlite:build/bench-data/freehours-$operators.db" --operators "$operators" "${args[@]}"
