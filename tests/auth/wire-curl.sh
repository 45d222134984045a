#!/usr/bin/env bash
# The curl example at the top of docs/wire.md, run as it stands (only the port changed) against
# a real vorserver with the example's user: it must sign in and get the operators.
#   wire-curl.sh VORSERVER DOC
set -euo pipefail
server="$1"
doc="$2"
dir="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT
cd "$dir"
export VOR_PASSWORD="curl-password-$RANDOM"
# The user's branch must exist: the demo data first.
"$server" --demo-data --activities 200 --db "sqlite:$dir/demo.db" 2>/dev/null
printf '%s\n' "$VOR_PASSWORD" | "$server" --db "sqlite:$dir/demo.db" user add ana --branches 0001 --password-stdin 2>/dev/null
# The background job opens its log only once it runs, maybe after the first look below.
: >log.txt
"$server" --listen 127.0.0.1:0 --db "sqlite:$dir/demo.db" --activities 200 2>log.txt &
pid=$!
port=""
for _ in $(seq 1 400); do
  port="$(sed -n 's/.* on 127\.0\.0\.1:\([0-9]*\) .*/\1/p' log.txt | head -1)"
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "server did not start"; cat log.txt; exit 1; }
# The first sh block of the document.
awk '/^```sh$/ {on=1; next} on && /^```$/ {exit} on {print}' "$doc" | sed "s/127\.0\.0\.1:8220/127.0.0.1:$port/g" >example.sh
grep -q '/session' example.sh || { echo "no sign-in in the document's curl example"; cat example.sh; exit 1; }
bash example.sh >answer.json
grep -q '"status":"ok"' answer.json || { echo "the example got no operators:"; cat answer.json; exit 1; }
grep -q '"NMOPERADOR"' answer.json
echo "the curl example of docs/wire.md: ok"
