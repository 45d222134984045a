#!/usr/bin/env bash
# vorserver user ...: add, list, passwd, disable, enable on a fresh SQLite file, --db before or
# after the subcommand or VOR_DB, and the refusals (a password on the command line, a login
# that exists or is missing, no terminal to ask on).
#   user-command.sh VORSERVER
set -euo pipefail
server="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
db="sqlite:$dir/users.db"
fail() { echo "FAIL: $*" >&2; exit 1; }
status() { local s=0; "$@" >"$dir/out" 2>"$dir/err" </dev/null || s=$?; echo "$s"; }

printf 'primeira-senha\n' | "$server" user add ana --branches 0002,0001 --password-stdin --db "$db" 2>/dev/null
printf 'outra\n' | "$server" --db "$db" user add rui --branches 0003 --password-stdin 2>/dev/null
VOR_DB="$db" "$server" user list >"$dir/list"
grep -q '^ana  *enabled  *0  *0001,0002$' "$dir/list" || { cat "$dir/list"; fail "ana is not listed with her branches"; }
grep -q '^rui  *enabled .*0003$' "$dir/list" || fail "rui is not listed"

[ "$(printf 'x\n' | "$server" --db "$db" user add ana --branches 0001 --password-stdin 2>/dev/null || echo $?)" = 1 ] \
  || fail "adding a login that exists must fail"
[ "$(status "$server" --db "$db" user add eva --branches 0001 --password segredo)" = 2 ] || fail "--password must be refused"
grep -q 'never taken from the command line' "$dir/err" || fail "the refusal does not say why"
[ "$(status "$server" --db "$db" user add eva --branches 0001)" = 2 ] || fail "no terminal and no --password-stdin must fail"
[ "$(status "$server" --db "$db" user add eva --branches 00001 --password-stdin)" = 2 ] || fail "a bad branch code must fail"
[ "$(status "$server" --db "$db" user disable ninguem)" = 1 ] || fail "disabling a missing user must fail"
[ "$(status "$server" --db "$db" user frobnicate ana)" = 2 ] || fail "an unknown subcommand must fail"

"$server" --db "$db" user disable rui 2>/dev/null
"$server" user list --db "$db" | grep -q '^rui  *disabled' || fail "rui is not disabled"
"$server" user enable rui --db "$db" 2>/dev/null
"$server" user list --db "$db" | grep -q '^rui  *enabled' || fail "rui is not enabled again"
# The plan right: given with add, changed with set, shown by list, within the branches read.
printf 'x\n' | "$server" --db "$db" user add lia --branches 0001,0002 --plan 0001 --password-stdin 2>/dev/null
"$server" --db "$db" user list | grep -q '^lia  *enabled  *0  *0001,0002  *0001$' || fail "lia is not listed as planning 0001"
"$server" --db "$db" user set lia --plan 0001,0002 2>/dev/null
"$server" --db "$db" user list | grep -q '^lia .*0001,0002  *0001,0002$' || fail "user set --plan did not take"
"$server" --db "$db" user set lia --branches 0002 2>/dev/null
"$server" --db "$db" user list | grep -q '^lia .*0002  *0002$' || fail "a branch taken away must take its plan right"
[ "$(status "$server" --db "$db" user set lia --plan 0003)" = 2 ] || fail "planning a branch not read must fail"
[ "$(status "$server" --db "$db" user set ninguem --plan 0001)" = 1 ] || fail "setting a missing user must fail"
[ "$(status "$server" --db "$db" user passwd lia --plan 0001)" = 2 ] || fail "--plan with passwd must fail"

printf 'nova-senha\n' | "$server" user passwd ana --password-stdin --db "$db" 2>/dev/null
! grep -a -q -e 'primeira-senha' -e 'nova-senha' "$dir"/users.db* || fail "a password is in the database file"
echo "user subcommands: ok"
