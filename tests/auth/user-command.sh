#!/usr/bin/env bash
# vorserver user ...: add (one, or many from a CSV file), list, passwd, set, disable, enable,
# unlock and remove on a database holding the demo branches (an SQLite file, or the PostgreSQL
# database VOR_TEST_DB names), --db before or after the subcommand or VOR_DB, and the refusals (a password on the command line or too short, a
# branch that does not exist, a login that exists or is missing, no terminal to ask on).
#   user-command.sh VORSERVER
set -euo pipefail
server="$1"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
db="${VOR_TEST_DB:-sqlite:$dir/users.db}"
# A statement run straight on the database, past the server.
sql() {
  case "$db" in
    sqlite:*) sqlite3 "${db#sqlite:}" "$1" ;;
    *) psql -X -q -A -t -v ON_ERROR_STOP=1 "$db" -c "$1" ;;
  esac
}
fail() { echo "FAIL: $*" >&2; exit 1; }
status() { local s=0; "$@" >"$dir/out" 2>"$dir/err" </dev/null || s=$?; echo "$s"; }
# Branches 0001 to 0003, as a company's import would leave them.
"$server" --demo-data --activities 10 --db "$db" 2>/dev/null

printf 'primeira-senha\n' | "$server" user add ana --branches 0002,0001 --password-stdin --db "$db" 2>/dev/null
printf 'outra-senha-longa\n' | "$server" --db "$db" user add rui --branches 0003 --password-stdin 2>/dev/null
VOR_DB="$db" "$server" user list >"$dir/list"
grep -q '^ana  *enabled  *0  *0001,0002$' "$dir/list" || { cat "$dir/list"; fail "ana is not listed with her branches"; }
grep -q '^rui  *enabled .*0003$' "$dir/list" || fail "rui is not listed"

[ "$(printf 'x-senha-longa\n' | "$server" --db "$db" user add ana --branches 0001 --password-stdin 2>/dev/null || echo $?)" = 1 ] \
  || fail "adding a login that exists must fail"
[ "$(status "$server" --db "$db" user add eva --branches 0001 --password segredo)" = 2 ] || fail "--password must be refused"
grep -q 'never taken from the command line' "$dir/err" || fail "the refusal does not say why"
[ "$(status "$server" --db "$db" user add eva --branches 0001)" = 2 ] || fail "no terminal and no --password-stdin must fail"
[ "$(status "$server" --db "$db" user add eva --branches 00001 --password-stdin)" = 2 ] || fail "a bad branch code must fail"
[ "$(status "$server" --db "$db" user disable ninguem)" = 1 ] || fail "disabling a missing user must fail"
[ "$(status "$server" --db "$db" user frobnicate ana)" = 2 ] || fail "an unknown subcommand must fail"

# Refused with the reason, and nobody added: a branch FILIAL lacks, a short password (10
# characters by default, an accented letter counting once, settable).
refused() {  # WHY PASSWORD ARGS...
  local why="$1" secret="$2"; shift 2
  local s=0; printf '%s\n' "$secret" | "$server" --db "$db" "$@" --password-stdin >"$dir/out" 2>"$dir/err" || s=$?
  [ "$s" = 1 ] || fail "$* was not refused (status $s)"
  grep -q -- "$why" "$dir/err" || { cat "$dir/err"; fail "$*: the refusal does not say '$why'"; }
}
refused 'no branch 0199 in FILIAL' 'senha-bem-longa' user add eva --branches 0001,0199
refused 'shorter than 10 characters' 'x' user add eva --branches 0001
refused 'shorter than 10 characters' 'ação-senh' user add eva --branches 0001
refused 'shorter than 12 characters' 'senha-de-11' user add eva --branches 0001 --min-password-length 12
refused 'shorter than 10 characters' 'curta' user passwd ana
"$server" user list --db "$db" | grep -q '^eva' && fail "a refused user was added"
printf 'ação-senha\n' | "$server" --db "$db" user add eva --branches 0001 --password-stdin 2>/dev/null \
  || fail "ten characters, one of them accented, must do"

"$server" --db "$db" user disable rui 2>/dev/null
"$server" user list --db "$db" | grep -q '^rui  *disabled' || fail "rui is not disabled"
"$server" user enable rui --db "$db" 2>/dev/null
"$server" user list --db "$db" | grep -q '^rui  *enabled' || fail "rui is not enabled again"
# The plan right: given with add, changed with set, shown by list, within the branches read.
printf 'senha-da-lia-1\n' | "$server" --db "$db" user add lia --branches 0001,0002 --plan 0001 --password-stdin 2>/dev/null
"$server" --db "$db" user list | grep -q '^lia  *enabled  *0  *0001,0002  *0001$' || fail "lia is not listed as planning 0001"
"$server" --db "$db" user set lia --plan 0001,0002 2>/dev/null
"$server" --db "$db" user list | grep -q '^lia .*0001,0002  *0001,0002$' || fail "user set --plan did not take"
"$server" --db "$db" user set lia --branches 0002 2>/dev/null
"$server" --db "$db" user list | grep -q '^lia .*0002  *0002$' || fail "a branch taken away must take its plan right"
[ "$(status "$server" --db "$db" user set lia --plan 0003)" = 2 ] || fail "planning a branch not read must fail"
[ "$(status "$server" --db "$db" user set ninguem --plan 0001)" = 1 ] || fail "setting a missing user must fail"
[ "$(status "$server" --db "$db" user passwd lia --plan 0001)" = 2 ] || fail "--plan with passwd must fail"

printf 'nova-senha-da-ana\n' | "$server" user passwd ana --password-stdin --db "$db" 2>/dev/null

# user set gives exactly the branches listed; an unknown one changes nothing.
"$server" --db "$db" user set rui --branches 0001,0002 2>/dev/null
"$server" user list --db "$db" | grep -q '^rui  *enabled .*0001,0002$' || fail "rui's branches are not 0001,0002"
[ "$(status "$server" --db "$db" user set rui --branches 0009)" = 1 ] || fail "user set to a missing branch must fail"
"$server" user list --db "$db" | grep -q '^rui  *enabled .*0001,0002$' || fail "a refused user set changed rui's branches"
[ "$(status "$server" --db "$db" user set ninguem --branches 0001)" = 1 ] || fail "user set of a missing user must fail"

# user unlock lifts a lock after failed sign-ins, which enable and passwd leave in place.
now=$(date +%s)
sql "INSERT INTO VORTENTATIVAENTRADA (DSLOGIN, DSENDERECO, NRTENTATIVAS, DTPRIMTENTATIVA, DTBLOQUEIO) VALUES ('ana', '10.0.0.1', 0, $now, $((now + 300)))"
"$server" --db "$db" user unlock ana 2>/dev/null
[ "$(sql "SELECT COUNT(*) FROM VORTENTATIVAENTRADA WHERE DSLOGIN = 'ana'")" = 0 ] || fail "ana is still locked"
[ "$(status "$server" --db "$db" user unlock ninguem)" = 1 ] || fail "unlocking a missing user must fail"

# user remove takes the user and the sessions; the login can be added again.
"$server" --db "$db" user remove rui 2>/dev/null
"$server" user list --db "$db" | grep -q '^rui' && fail "rui was not removed"
[ "$(status "$server" --db "$db" user remove rui)" = 1 ] || fail "removing a missing user must fail"

# Many at once from a CSV file readable by its owner only; one bad row adds nobody.
csv="$dir/users.csv"
printf 'login,branches,password\nbia,0001 0002,"senha, com vírgula"\ncai,0003,senha-do-cai-1\n' >"$csv"
chmod 644 "$csv"
[ "$(status "$server" --db "$db" user add --from-csv "$csv")" = 1 ] || fail "a CSV file others may read must be refused"
grep -q 'chmod 600' "$dir/err" || fail "the refusal of a readable CSV file does not say what to do"
chmod 600 "$csv"
printf 'login,branches,password\nbia,0001 0002,senha-da-bia-1\ndiu,0001,curta\n' >"$dir/bad.csv"
chmod 600 "$dir/bad.csv"
[ "$(status "$server" --db "$db" user add --from-csv "$dir/bad.csv")" = 1 ] || fail "a CSV file with a short password must be refused"
grep -q 'bad.csv:3: the password is shorter than 10 characters' "$dir/err" || { cat "$dir/err"; fail "the bad row is not named"; }
"$server" user list --db "$db" | grep -q '^bia' && fail "a refused CSV file added a user"
"$server" --db "$db" user add --from-csv "$csv" 2>/dev/null || fail "user add --from-csv"
"$server" user list --db "$db" >"$dir/list"
grep -q '^bia  *enabled .*0001,0002$' "$dir/list" && grep -q '^cai  *enabled .*0003$' "$dir/list" || { cat "$dir/list"; fail "the CSV users are not listed"; }

sql "SELECT * FROM VORUSUARIO" >"$dir/stored"
[ -s "$dir/stored" ] || fail "no user is stored"
! grep -a -q -e 'primeira-senha' -e 'nova-senha-da-ana' -e 'senha-do-cai-1' "$dir/stored" "$dir"/users.db* 2>/dev/null \
  || fail "a password is in the database"
echo "user subcommands: ok"
