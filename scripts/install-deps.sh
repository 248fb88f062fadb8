#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need. Safe to run again.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build ccache lld pkg-config git python3
  qt6-base-dev qt6-base-dev-tools libqt6svg6-dev qt6-svg-dev qt6-translations-l10n
  libgl-dev libxkbcommon-dev
  libmd4c-dev libmd4c-html0-dev nlohmann-json3-dev libgmp-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev lua5.4 tcc ngspice
  fonts-dejavu-core fonts-material-design-icons-iconfont
  g++-mingw-w64-x86-64
)

missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
