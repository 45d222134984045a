#!/usr/bin/env bash
# GetResp at N keep-alive clients (default 128), the load from wrk on cores of its own, against
# nginx serving the server's own answer as a static file with as many workers on the same cores
# as the server. Each side runs --runs times, alternating; prints min/median/max of throughput,
# p99 and the ratio. Builds vorserver first; everything lives in a temporary folder.
#   bench/server/run-wrk.sh [--seconds S] [--connections N] [--runs N] [--threads N]
#                           [--server-cores LIST] [--load-cores LIST] [--load-threads N]
# LIST is taskset's (e.g. 0-3). The server gets --threads io threads and as many workers.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=10 connections=128 runs=3 threads=4 server_cores=0-3 load_cores=4-7 load_threads=4
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --connections) connections="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --threads) threads="$2"; shift 2 ;;
    --server-cores) server_cores="$2"; shift 2 ;;
    --load-cores) load_cores="$2"; shift 2 ;;
    --load-threads) load_threads="$2"; shift 2 ;;
    *) echo "usage: bench/server/run-wrk.sh [--seconds S] [--connections N] [--runs N] [--threads N]" \
            "[--server-cores LIST] [--load-cores LIST] [--load-threads N]" >&2; exit 2 ;;
  esac
done
for tool in wrk taskset curl /usr/sbin/nginx; do
  command -v "$tool" >/dev/null || { echo "run-wrk: $tool is missing (scripts/packages.sh lists it)" >&2; exit 1; }
done
cmake --preset default >/dev/null
cmake --build build --target vorserver >/dev/null
root=$(pwd)
dir=$(mktemp -d "${TMPDIR:-/tmp}/vor-bench-wrk.XXXXXX")
server_pid="" nginx_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null && wait "$server_pid" 2>/dev/null
  [ -n "$nginx_pid" ] && kill "$nginx_pid" 2>/dev/null && wait "$nginx_pid" 2>/dev/null
  rm -rf "$dir"
}
trap cleanup EXIT
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_port() { for _ in $(seq 200); do (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null && return 0; sleep 0.05; done; return 1; }

db="sqlite:$dir/demo.db"
password=$(head -c 18 /dev/urandom | base64)
{ "$root/build/bin/vorserver" --db "$db" --demo-data --seed 20240310 --activities 2000 &&
  printf '%s\n' "$password" | "$root/build/bin/vorserver" --db "$db" user add bench --branches 0001 --password-stdin
} >"$dir/setup.log" 2>&1 || { cat "$dir/setup.log" >&2; exit 1; }

port=$(free_port)
taskset -c "$server_cores" "$root/build/bin/vorserver" --listen "127.0.0.1:$port" --db "$db" --threads "$threads" \
  --workers "$threads" --quiet >"$dir/server.log" 2>&1 &
server_pid=$!
wait_port "$port" || { echo "run-wrk: vorserver did not start:" >&2; tail "$dir/server.log" >&2; exit 1; }
token=$(curl -sf -H 'Content-Type: application/json' \
  --data "{\"user\":\"bench\",\"password\":\"$password\"}" "http://127.0.0.1:$port/session" |
  python3 -c 'import json,sys; print(json.load(sys.stdin)["token"])')
call='{"jsonrpc":"2.0","id":1,"method":"GetResp","params":["0001"]}'
mkdir -p "$dir/nginx/www" "$dir/nginx/tmp"
curl -sf -H 'Content-Type: application/json' -H "Authorization: Bearer $token" --data "$call" \
  "http://127.0.0.1:$port/VOR00220.rdmPlanilhaOcup" >"$dir/nginx/www/resp.json"
python3 -c 'import json,sys; a=json.load(open(sys.argv[1])); sys.exit("run-wrk: GetResp failed: %s" % a) if "result" not in a else None' \
  "$dir/nginx/www/resp.json"
# nginx's workers drop root for an unprivileged user, who must be able to read the file.
chmod 755 "$dir" "$dir/nginx" "$dir/nginx/www"; chmod 644 "$dir/nginx/www/resp.json"
nginx_port=$(free_port)
n="$dir/nginx"
cat >"$n/nginx.conf" <<EOF
worker_processes $threads;
pid $n/nginx.pid;
error_log $n/error.log;
events { worker_connections 4096; }
http {
  access_log off;
  keepalive_requests 100000000;
  client_body_temp_path $n/tmp/body; proxy_temp_path $n/tmp/proxy; fastcgi_temp_path $n/tmp/fastcgi;
  uwsgi_temp_path $n/tmp/uwsgi; scgi_temp_path $n/tmp/scgi;
  server { listen 127.0.0.1:$nginx_port; location / { root $n/www; default_type application/json; } }
}
EOF
taskset -c "$server_cores" /usr/sbin/nginx -p "$n" -c "$n/nginx.conf" -g 'daemon off;' >"$n/stdout.log" 2>&1 &
nginx_pid=$!
wait_port "$nginx_port" || { echo "run-wrk: nginx did not start:" >&2; cat "$n/error.log" >&2; exit 1; }

# CPU clock ticks (user + system) spent so far by the processes given.
ticks() { local t=0 p; for p in "$@"; do t=$((t + $(awk '{print $14 + $15}' "/proc/$p/stat"))); done; echo "$t"; }
# One wrk run against the processes given after url and method; prints
# "calls/s p50_ms p99_ms errors cpu_us_per_call".
load() {
  local url="$1" method="$2" out before after; shift 2
  before=$(ticks "$@")
  out=$(VOR_TOKEN="$token" VOR_METHOD="$method" taskset -c "$load_cores" wrk -t "$load_threads" -c "$connections" \
    -d "${seconds}s" -s "$root/bench/server/getresp.lua" "$url" | grep '^RESULT')
  after=$(ticks "$@")
  python3 - "$out" "$((after - before))" "$(getconf CLK_TCK)" <<'EOF'
import sys
f = dict(kv.split("=") for kv in sys.argv[1].split()[1:])
calls = int(f["requests"])
cpu = int(sys.argv[2]) / int(sys.argv[3])
print("%.0f %.3f %.3f %s %.1f" % (calls / float(f["seconds"]), int(f["p50"]) / 1e3, int(f["p99"]) / 1e3, f["errors"],
                                  cpu / max(calls, 1) * 1e6))
EOF
}
# Warm both up before measuring.
VOR_TOKEN="$token" taskset -c "$load_cores" wrk -t "$load_threads" -c "$connections" -d 2s \
  -s bench/server/getresp.lua "http://127.0.0.1:$port/VOR00220.rdmPlanilhaOcup" >/dev/null
VOR_METHOD=GET taskset -c "$load_cores" wrk -t "$load_threads" -c "$connections" -d 2s \
  -s bench/server/getresp.lua "http://127.0.0.1:$nginx_port/resp.json" >/dev/null

echo "throughput: GetResp ($(stat -c %s "$n/www/resp.json")-byte answer) at $connections keep-alive clients," \
     "wrk $load_threads threads on cores $load_cores; vorserver ($threads io threads, $threads workers) and nginx" \
     "($threads workers) on cores $server_cores; $runs runs of ${seconds}s each"
printf '  %4s %11s %8s %8s %6s %8s | %11s %8s %8s %8s | %s\n' run calls/s p50\ ms p99\ ms errors cpu\ µs nginx/s \
  p50\ ms p99\ ms cpu\ µs ratio
results="$dir/results"
nginx_workers=$(pgrep -P "$nginx_pid" | tr '\n' ' ')
for i in $(seq "$runs"); do
  server=$(load "http://127.0.0.1:$port/VOR00220.rdmPlanilhaOcup" POST "$server_pid")
  # shellcheck disable=SC2086
  reference=$(load "http://127.0.0.1:$nginx_port/resp.json" GET "$nginx_pid" $nginx_workers)
  echo "$server $reference" >>"$results"
  # The machine's load moves both sides' figures: each run says what it was.
  awk -v i="$i" -v load="$(cut -d' ' -f1 /proc/loadavg)" \
    '{printf "  %4d %11d %8.3f %8.3f %6d %8.1f | %11d %8.3f %8.3f %8.1f | %.3fx  (load %s)\n", i, $1, $2, $3, $4, $5,
      $6, $7, $8, $10, $1/$6, load}' <<<"$server $reference"
done
python3 - "$results" <<'EOF'
import sys
rows = [list(map(float, l.split())) for l in open(sys.argv[1])]
def mmm(xs):
    xs = sorted(xs); return "%s/%s/%s" % tuple(("%.3f" % x).rstrip("0").rstrip(".") for x in (xs[0], xs[len(xs) // 2], xs[-1]))
# Columns: vorserver's calls/s p50 p99 errors cpu, then nginx's the same.
print("  min/median/max  vorserver %s calls/s, p99 %s ms, %s µs CPU a call" % (
    mmm([r[0] for r in rows]), mmm([r[2] for r in rows]), mmm([r[4] for r in rows])))
print("                  nginx     %s calls/s, p99 %s ms, %s µs CPU a call" % (
    mmm([r[5] for r in rows]), mmm([r[7] for r in rows]), mmm([r[9] for r in rows])))
print("  ratio to nginx  %sx   (target at least 0.5x)   vorserver p99 %s ms (target under 5 ms)" % (
    mmm([r[0] / r[5] for r in rows]), mmm([r[2] for r in rows])))
print("  nginx's CPU a call over vorserver's %sx (the ratio the cores would give to themselves)" % (
    mmm([r[9] / r[4] for r in rows])))
if any(r[3] or r[8] for r in rows):
    print("  FAILED CALLS: vorserver %d, nginx %d" % (sum(r[3] for r in rows), sum(r[8] for r in rows)))
    sys.exit(1)
EOF
