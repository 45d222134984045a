#!/usr/bin/env bash
# The vorserver executable: adds a user, fills a missing default SQLite database with demo data,
# answers curl on a loopback port it picks (after a sign-in), logs a line per call, stops cleanly
# (exit 0) on SIGTERM, and refuses a named database file that does not exist.
set -euo pipefail
server="$1"
dir="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
cd "$dir"
# Off loopback, passwords and tokens would cross the network in the clear: refused.
[ "$("$server" --listen 0.0.0.0:0 2>/dev/null || echo $?)" = 2 ] || { echo "listening off loopback was not refused"; exit 1; }
# The background job opens its log only once it runs, maybe after the first look below.
: >log.txt
env -u JOURNAL_STREAM "$server" --listen 127.0.0.1:0 --read-timeout-ms 2000 2>log.txt &
pid=$!
port=""
for _ in $(seq 1 200); do
  port="$(sed -n 's/.* on 127\.0\.0\.1:\([0-9]*\) .*/\1/p' log.txt | head -1)"
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "server did not start"; cat log.txt; exit 1; }
[ -f vor00220.db ] || { echo "default database not created"; exit 1; }
# A user to sign in as, once the demo data hold the branch; the password travels on standard
# input only.
password="smoke-password-$RANDOM"
printf '%s\n' "$password" | "$server" user add smoke --branches 0001 --password-stdin 2>user.txt
"$server" user list | grep -q '^smoke .*enabled .*0001$'
url="http://127.0.0.1:$port/VOR00220.rdmPlanilhaOcup"
curl -sf --max-time 5 "$url" | grep -q '"object":"VOR00220.rdmPlanilhaOcup"'
[ "$(curl -s --max-time 5 -o /dev/null -w '%{http_code}' "http://127.0.0.1:$port/Outro")" = 404 ]
[ "$(curl -s --max-time 5 -o /dev/null -w '%{http_code}' "$url" -H 'Content-Type: application/json' \
     -d '{"jsonrpc":"2.0","id":1,"method":"GetResp","params":["0001"]}')" = 401 ]
token="$(curl -sf --max-time 5 "http://127.0.0.1:$port/session" -H 'Content-Type: application/json' \
     -d '{"user":"smoke","password":"'"$password"'"}' | sed -n 's/.*"token":"\([^"]*\)".*/\1/p')"
[ -n "$token" ] || { echo "no token from /session"; cat log.txt; exit 1; }
curl -sf --max-time 5 "$url" -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
     -d '{"jsonrpc":"2.0","id":1,"method":"GetResp","params":["0001"]}' | grep -q '"status":"ok"'
kill -TERM "$pid"
status=0
wait "$pid" || status=$?
pid=""
[ "$status" -eq 0 ] || { echo "exit status $status on SIGTERM"; cat log.txt; exit 1; }
grep -q 'GetResp .* ms [0-9]* rows ok' log.txt || { echo "no log line for the call"; cat log.txt; exit 1; }
grep -q 'stopped' log.txt
# Each line starts with its time (ISO 8601, UTC) and a call's line names the client and the user.
if grep -vqE '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}Z vorserver: ' log.txt; then
  echo "a log line without its time"; cat log.txt; exit 1
fi
grep -qE 'vorserver: 127\.0\.0\.1:[0-9]+ smoke GetResp ' log.txt || { echo "the call's line names no client and its user"; cat log.txt; exit 1; }
[ "$(stat -c %a vor00220.db)" = 600 ] || { echo "the database file is not owner-only"; exit 1; }

# A database file named on the command line that does not exist is an error that says how to
# make one, and is not created.
status=0
JOURNAL_STREAM=8:1234 "$server" --listen 127.0.0.1:0 --db sqlite:missing.db 2>missing.txt || status=$?
[ "$status" -eq 1 ] || { echo "exit status $status for a missing database file"; cat missing.txt; exit 1; }
grep -q -- '--db sqlite:missing.db --demo-data' missing.txt || { echo "no hint how to create it"; cat missing.txt; exit 1; }
[ ! -e missing.db ] || { echo "the missing database file was created"; exit 1; }
# Under the journal, which stamps lines itself, no time of our own.
grep -q '^vorserver: no database file' missing.txt || { echo "a time under the journal"; cat missing.txt; exit 1; }
grep -q 'sign-in ok for smoke' log.txt || { echo "no log line for the sign-in"; cat log.txt; exit 1; }
grep -q 'vorserver: vorserver:' log.txt && { echo "a log line names the server twice"; cat log.txt; exit 1; }
# The password is in no log and nowhere in the database's files.
! grep -q "$password" log.txt user.txt vor00220.db* || { echo "the password was written down"; exit 1; }
echo "vorserver smoke test passed"
