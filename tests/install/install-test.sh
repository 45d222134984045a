#!/usr/bin/env bash
# Installs the build into a temporary prefix and checks that the installed programs stand on
# their own: the layout, the run paths, both --help texts, the sample configuration, and the
# installed vorhost signing in and loading the installed package against the installed
# vorserver, directly and through the sample nginx over TLS.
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
# Both programs say which release they are, and the server which schema it needs.
run "$prefix/bin/vorhost" --version | grep -q '^vorhost [0-9][0-9.]*$' || fail "vorhost --version"
run "$prefix/bin/vorserver" --version | grep -q '^vorserver [0-9][0-9.]* (database schema version [0-9]*)$' || fail "vorserver --version"

# The sample nginx configuration is valid nginx, inside an http block of a throw-away
# configuration (checked only; nothing listens).
if [ -x /usr/sbin/nginx ]; then
  mkdir -p "$work/nginx"
  # The sample's certificate paths point at a throw-away certificate made here.
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 -subj /CN=localhost \
    -addext subjectAltName=IP:127.0.0.1 -keyout "$work/nginx/server.key" -out "$work/nginx/server.crt" 2>/dev/null || fail "openssl could not make a certificate"
  sed "s|/etc/vor00220/tls/|$work/nginx/|" "$prefix/share/vor00220/nginx-vorserver.conf" >"$work/nginx/vorserver.conf"
  printf 'pid %s/nginx.pid;\nerror_log %s/error.log;\nevents {}\nhttp {\n  access_log off;\n  include %s;\n}\n' \
    "$work/nginx" "$work/nginx" "$work/nginx/vorserver.conf" >"$work/nginx/nginx.conf"
  /usr/sbin/nginx -q -t -p "$work/nginx" -c "$work/nginx/nginx.conf" || fail "the sample nginx configuration"
fi

# The installed server on a port of the system's choosing, on a fresh SQLite file filled with demo
# data first (a database named on the command line is never filled on its own); the port comes
# from its start line.
cd "$work"
env -u LD_LIBRARY_PATH -u VOR_DB "$prefix/bin/vorserver" --db "sqlite:$work/demo.db" --demo-data \
  >"$work/demo-data.log" 2>&1 </dev/null || { cat "$work/demo-data.log" >&2; fail "vorserver --demo-data"; }
password="install-$RANDOM-$RANDOM"
printf '%s\n' "$password" | run "$prefix/bin/vorserver" user add instalador --branches 0001 --password-stdin \
  --db "sqlite:$work/demo.db" 2>"$work/user.log" || { cat "$work/user.log" >&2; fail "vorserver user add"; }
# env execs the server, so $! is the server itself and the cleanup stops it. Its log is made
# here: the background job opens it only once it runs, maybe after the first look below.
: >"$work/server.log"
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
VOR_PASSWORD="$password" run timeout 60 "$prefix/bin/vorhost" --user instalador --config "$prefix/share/vor00220/vorhost.ini" --server "127.0.0.1:$port" \
  --options "$work/options" --open VOR00220 --shots "$work/shots" \
  >"$work/host.log" 2>&1 || { cat "$work/host.log" >&2; fail "vorhost --open VOR00220 --shots"; }
[ "$(head -c 8 "$work/shots/VOR00220-dia.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
  || { cat "$work/host.log" >&2; fail "no PNG of the day view"; }

# The free-hours screen from the same prefix.
VOR_PASSWORD="$password" run timeout 60 "$prefix/bin/vorhost" --user instalador --config "$prefix/share/vor00220/vorhost.ini" \
  --server "127.0.0.1:$port" --options "$work/options" --open Vor00223 --shots "$work/shots" \
  >"$work/host-vor00223.log" 2>&1 || { cat "$work/host-vor00223.log" >&2; fail "vorhost --open Vor00223 --shots"; }
[ "$(head -c 8 "$work/shots/VOR00223.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
  || { cat "$work/host-vor00223.log" >&2; fail "no PNG of the free-hours screen"; }
# The printing screen from the prefix: the preview's first page and the whole document.
VOR_PASSWORD="$password" run timeout 60 "$prefix/bin/vorhost" --user instalador --config "$prefix/share/vor00220/vorhost.ini" \
  --server "127.0.0.1:$port" --options "$work/options" --open Vor00224 --shots "$work/shots" \
  >"$work/host-print.log" 2>&1 || { cat "$work/host-print.log" >&2; fail "vorhost --open Vor00224 --shots"; }
[ "$(head -c 8 "$work/shots/VOR00224-lista-pagina1.png" 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] \
  || { cat "$work/host-print.log" >&2; fail "no PNG of the printout's first page"; }
[ "$(head -c 5 "$work/shots/VOR00224-semana.pdf" 2>/dev/null)" = "%PDF-" ] \
  || { cat "$work/host-print.log" >&2; fail "no PDF of the week printout"; }

# The sample nginx for real, terminating TLS in front of that server, and the installed host
# verifying its certificate on the way in.
if [ -x /usr/sbin/nginx ]; then
  tls_port=""
  for _ in 1 2 3 4 5; do
    candidate=$((20000 + RANDOM % 20000))
    sed -e "s|listen 127.0.0.1:8220 ssl;|listen 127.0.0.1:$candidate ssl;|" \
        -e "s|server 127.0.0.1:8221 .*|server 127.0.0.1:$port;|" -e "/server 127.0.0.1:8222 /d" \
        "$work/nginx/vorserver.conf" >"$work/nginx/live.conf"
    { [ "$(id -u)" -eq 0 ] && echo "user root;"
      printf 'pid %s/nginx.pid;\nerror_log %s/error.log;\nevents {}\nhttp {\n  access_log off;\n' "$work/nginx" "$work/nginx"
      for t in client_body proxy fastcgi uwsgi scgi; do printf '  %s_temp_path %s/%s;\n' "$t" "$work/nginx" "$t"; done
      printf '  include %s;\n}\n' "$work/nginx/live.conf"; } >"$work/nginx/live-nginx.conf"
    /usr/sbin/nginx -p "$work/nginx" -c "$work/nginx/live-nginx.conf" -g 'daemon on;' 2>>"$work/nginx/start.log" \
      && { tls_port=$candidate; break; }
  done
  [ -n "$tls_port" ] || { cat "$work/nginx/start.log" >&2; fail "the sample nginx did not start"; }
  nginx_stop() { [ -f "$work/nginx/nginx.pid" ] && kill "$(cat "$work/nginx/nginx.pid")" 2>/dev/null || true; }
  trap 'nginx_stop; cleanup' EXIT
  VOR_PASSWORD="$password" run timeout 60 "$prefix/bin/vorhost" --user instalador --server "127.0.0.1:$tls_port" --tls \
    --ca "$work/nginx/server.crt" --options "$work/options" --open VOR00220 \
    --shots "$work/tls-shots" >"$work/host-tls.log" 2>&1 || { cat "$work/host-tls.log" >&2; fail "vorhost --tls through the sample nginx"; }
  [ -f "$work/tls-shots/VOR00220-dia.png" ] || fail "no PNG of the day view through TLS"
  # A host that does not trust the certificate sends nothing and says why.
  if VOR_PASSWORD="$password" run timeout 60 "$prefix/bin/vorhost" --user instalador --server "127.0.0.1:$tls_port" --tls \
       --open VOR00220 --shots "$work/untrusted" >"$work/host-untrusted.log" 2>&1; then
    fail "vorhost trusted a certificate that the system does not"
  fi
  grep -q 'não pôde ser verificado' "$work/host-untrusted.log" || { cat "$work/host-untrusted.log" >&2; fail "no plain message for an unverifiable certificate"; }
fi
echo "installed layout, run paths, help texts, sample configuration and a start from the prefix: ok"
