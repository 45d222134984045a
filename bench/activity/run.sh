#!/usr/bin/env bash
# The activity benchmark: a save against a one-day GetAtividade on SQLite and PostgreSQL, then
# 50 planners saving 10 activities through two instances for 20 s on PostgreSQL.
#   bench/activity/run.sh [--activities N] [--runs N] [--clients N] [--seconds N]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build build --target vor_bench_activity
build/bin/vor_bench_activity "$@"
