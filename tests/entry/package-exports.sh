#!/bin/bash
# Each screen package exports its entry points and nothing else: the package protocol, IniProc
# and the procedures and state the host or a sibling package reaches by name.
# Usage: package-exports.sh PACKAGE_DIR
set -euo pipefail
dir=$1
protocol="Finalize GetPackageInfoTable IniProc Initialize PACKAGEINFO"
declare -A expected=(
  [PKG_VOR00220]="$protocol CriaFiltroPlanilhaOcup CriaPlanilhaOcupacao boIdCriado boPrimVez frmFiltroPlanilhaOcup frmPlanilhaOcup"
  [PKG_VOR00223]="$protocol CriaHorasLivres boHorasLivresCriado frmHorasLivres"
  [PKG_VOR00224]="$protocol CriaImpOcupacao boIdCriadoImp frmImpOcupacao"
)
status=0
for pkg in "${!expected[@]}"; do
  want=$(tr ' ' '\n' <<<"${expected[$pkg]}" | sort)
  got=$(nm -D --defined-only "$dir/$pkg.so" | awk '{print $NF}' | sort)
  if [[ "$want" != "$got" ]]; then
    echo "$pkg exports what it should not, or lacks an entry point:"
    diff <(echo "$want") <(echo "$got") || true
    status=1
  fi
done
exit $status
