#!/usr/bin/env bash
# The load and soak run: builds vorserver and the driver, then puts 200 screens' calls (by
# default, for 60 s each) on vorserver over SQLite and over a throw-away PostgreSQL, with nginx
# serving the same GetResp answer as the reference. Loopback only. Prints the figures; the exit
# status says whether every call succeeded and the server's memory stayed within its bound.
#   bench/load/run.sh [--seconds N] [--clients N] [any other vor_load option; --help lists them]
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset default >/dev/null
cmake --build build --target vorserver vor_load
exec build/bin/vor_load "$@"
