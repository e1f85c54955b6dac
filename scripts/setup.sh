#!/usr/bin/env bash
# Installs every Debian package the project needs to build, run and test.
# Idempotent: refreshes the package lists only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools libqt6svg6
  qt6-translations-l10n
  xdg-utils
  libgl-dev
  libgmp-dev
  libsodium-dev
  libxdo-dev libx11-dev libxcb1-dev libxtst-dev
  liblhasa-dev lhasa
  googletest libgtest-dev libgmock-dev
  libbenchmark-dev
  xvfb xauth x11-utils xdotool
  openbox xterm
  fonts-noto-cjk
  gzip
  alsa-utils
  clang libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
