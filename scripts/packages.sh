# Sourced by scripts/demo and scripts/test: installs the Debian packages the project needs,
# only when one of them is missing, so a rerun costs a dpkg query and nothing more.
VOR_PACKAGES=(
  build-essential cmake ninja-build pkg-config clang-14 libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools qt6-translations-l10n libgl-dev
  libboost-dev nlohmann-json3-dev libsimdjson-dev
  libsqlite3-dev sqlite3 libpq-dev postgresql libsodium-dev libssl-dev openssl libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  curl fonts-dejavu-core nginx wrk
  poppler-utils
  xvfb xauth xfonts-base xdotool
)

say() { printf '==> %s\n' "$*"; }

vor_install_packages() {
  local missing=()
  for p in "${VOR_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -eq 0 ]; then
    say "all Debian packages present"
    return 0
  fi
  say "installing Debian packages: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  # The project starts nginx and PostgreSQL itself, on loopback ports of its choosing. Their
  # packages would start system services (nginx on port 80) that nothing here uses, and on a
  # machine without systemd nothing would ever stop them: a policy-rc.d that refuses every start
  # keeps them down while installing. One that is already there is left alone.
  local policy=/usr/sbin/policy-rc.d ours=0
  if [ ! -e "$policy" ]; then
    printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null && $sudo chmod 755 "$policy" && ours=1
  fi
  local status=0
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" || status=$?
  [ "$ours" = 1 ] && $sudo rm -f "$policy"
  return $status
}

vor_build() {
  local preset="${1:-default}"
  say "configuring (preset $preset)"
  cmake --preset "$preset" >/dev/null
  say "building"
  cmake --build --preset "$preset" -j "$(nproc)"
}
