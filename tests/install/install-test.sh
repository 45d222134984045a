#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the installed programs stand on
# their own: the layout, the run paths, both --help texts, the sample configuration, and the
# installed vorhost loading the installed package against the installed vorserver.
#   install-test.sh BUILD_DIR
set -euo pipefail
build="$1"
work="$(mktemp -d /tmp/vor-install-XXXXXX)"
prefix="$work/prefix"
server_pid=""
cleanup() {
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null || true
    # A clean stop finishes within the server's grace period; never let teardown hang the test.
    for _ in $(seq 1 300); do kill -0 "$server_pid" 2>/dev/null || break; sleep 0.05; done
    if kill -0 "$server_pid" 2>/dev/null; then
      echo "warning: vorserver did not stop within 15 s of SIGTERM; killed" >&2
      kill -9 "$server_pid" 2>/dev/null || true
    fi
    wait "$server_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log" >&2; fail "cmake --install"; }

for f in bin/vorhost bin/vorserver lib/libvorframework.so packages/PKG_VOR00220.so packages/PKG_VOR00220.pkg \
         packages/PKG_VOR00223.so packages/PKG_VOR00223.pkg \
         packages/PKG_VOR00224.so packages/PKG_VOR00224.pkg \
         share/vor00220/vorhost.ini share/vor00220/nginx-vorserver.conf share/vor00220/vorserver@.service \
         share/vor00220/vorserver.env; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
[ -x "$prefix/bin/vorhost" ] && [ -x "$prefix/bin/vorserver" ] || fail "the programs are not executable"

# The installed binaries find the framework beside them, never in the build tree.
for f in bin/vorhost packages/PKG_VOR00220.so packages/PKG_VOR00223.so packages/PKG_VOR00224.so; do
  runpath="$(readelf -d "$prefix/$f" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')"
  [ "$runpath" = '$ORIGIN/../lib' ] || fail "$f has run path '$runpath', not \$ORIGIN/../lib"
done

# Nothing of the environment may help them along.
run() { env -u LD_LIBRARY_PATH -u VOR_DB -u VOR_LISTEN QT_QPA_PLATFORM=offscreen "$@"; }
run "$prefix/bin/vorserver" --help >"$work/server-help.txt" || fail "vorserver --help"
grep -q -- '--listen' "$work/server-help.txt" || fail "vorserver --help lists no --listen"
run "$prefix/bin/vorhost" --help >"$work/host-help.txt" 2>"$work/host-help.err" || { cat "$work/host-help.err" >&2; fail "vorhost --help"; }
grep -q -- '--server' "$work/host-help.txt" || fail "vorhost --help lists no --server"

# The sample nginx configuration is valid nginx, inside an http block of a throw-away
# configuration (checked only; nothing listens).
if [ -x /usr/sbin/nginx ]; then
  mkdir -p "$work/nginx"
  printf 'pid %s/nginx.pid;\nerror_log %s/error.log;\nevents {}\nhttp {\n  access_log off;\n  include %s;\n}\n' \
    "$work/nginx" "$work/nginx" "$prefix/share/vor00220/nginx-vorserver.conf" >"$work/nginx/nginx.conf"
  /usr/sbin/nginx -q -t -p "$work/nginx" -c "$work/nginx/nginx.conf" || fail "the sample nginx configuration"
fi

# The installed server on a port of the system's choosing, on a fresh SQLite file filled with demo
# data first (a database named on the command line is never filled on its own); the port comes
# from its start line.
cd "$work"
env -u LD_LIBRARY_PATH -u VOR_DB "$prefix/bin/vorserver" --db "sqlite:$work/demo.db" --demo-data \
  >"$work/demo-data.log" 2>&1 </dev/null || { cat "$work/demo-data.log" >&2; fail "vorserver --demo-data"; }
# env execs the server, so $! is the server itself and the cleanup stops it.
env -u LD_LIBRARY_PATH -u VOR_DB -u VOR_LISTEN "$prefix/bin/vorserver" --listen 127.0.0.1:0 --db "sqlite:$work/demo.db" \
  --quiet >"$work/server.out" 2>"$work/server.log" </dev/null &
server_pid=$!
port=""
for _ in $(seq 1 1200); do
  port="$(sed -n 's/.*serving .* on 127\.0\.0\.1:\([0-9]*\) .*/\1/p' "$work/server.log")"
  [ -n "$port" ] && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; fail "vorserver exited"; }
  sleep 0.05
done
[ -n "$port" ] || { cat "$work/server.log" >&2; fail "vorserver did not start within 60 s"; }

# The installed host with the sample settings file, pointed at that server: it must find the
# package beside itself and write the day view.
run timeout 60 "$prefix/bin/vorhost" --config "$prefix/share/vor00220/vorhost.ini" --server "127.0.0.1:$port" \
  --options "$work/options" --open VOR00220 --shots "$work/shots" \
  >"$work/host.log" 2>&1 || { cat "$work/host.log" >&2; fail "vorhost --open VOR00220 --shots"; }
[ "$(head -c 8 "$work/shots/VOR00220-dia.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
  || { cat "$work/host.log" >&2; fail "no PNG of the day view"; }
# The free-hours screen from the same prefix.
run timeout 60 "$prefix/bin/vorhost" --config "$prefix/share/vor00220/vorhost.ini" --server "127.0.0.1:$port" \
  --db "sqlite:$work/demo.db" --options "$work/options" --open Vor00223 --shots "$work/shots" \
  >"$work/host-vor00223.log" 2>&1 || { cat "$work/host-vor00223.log" >&2; fail "vorhost --open Vor00223 --shots"; }
[ "$(head -c 8 "$work/shots/VOR00223.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
  || { cat "$work/host-vor00223.log" >&2; fail "no PNG of the free-hours screen"; }
# The printing screen from the prefix: the preview's first page and the whole document.
run timeout 60 "$prefix/bin/vorhost" --config "$prefix/share/vor00220/vorhost.ini" --server "127.0.0.1:$port" \
  --db "sqlite:$work/demo.db" --options "$work/options" --open Vor00224 --shots "$work/shots" \
  >"$work/host-print.log" 2>&1 || { cat "$work/host-print.log" >&2; fail "vorhost --open Vor00224 --shots"; }
[ "$(head -c 8 "$work/shots/VOR00224-lista-pagina1.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
  || { cat "$work/host-print.log" >&2; fail "no PNG of the printout's first page"; }
[ "$(head -c 5 "$work/shots/VOR00224-semana.pdf" 2>/dev/null)" = "%PDF-" ] \
  || { cat "$work/host-print.log" >&2; fail "no PDF of the week printout"; }
echo "installed layout, run paths, help texts, sample configuration and a start from the prefix: ok"
