#!/usr/bin/env bash
# Runs every benchmark of the server link and prints their ratios. Builds them first.
#   bench/server/run.sh [--activities N]   N: size of the GetAtividade database (default 1000000;
#                                          it is generated once, in build/bench-data, and kept)
set -euo pipefail
cd "$(dirname "$0")/../.."
activities=1000000
while [ $# -gt 0 ]; do
  case "$1" in
    --activities) activities="$2"; shift 2 ;;
    *) echo "usage: bench/server/run.sh [--activities N]" >&2; exit 2 ;;
  esac
done
cmake --preset default >/dev/null
cmake --build build --target vor_bench_decode vor_bench_atividade
mkdir -p build/bench-data
echo "== (b) decoding a 100,000-row day-list packet"
build/bin/vor_bench_decode
echo "== (c) GetResp throughput and latency at 128 keep-alive clients, load from wrk"
bench/server/run-wrk.sh
echo "== (a) GetAtividade over loopback, $activities activities"
build/bin/vor_bench_atividade --db "sqlite:build/bench-data/atividade-$activities.db" --activities "$activities"
