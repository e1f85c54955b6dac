#!/usr/bin/env bash
# Puts the installer's folder together from a build: the installer itself,
# and every file it installs with an "@" after its name (the programs, the
# two libraries, the paper backup's template bitmap).
#
#   bash scripts/make_installer_folder.sh [--no-build] [BUILD_DIR [FOLDER]]
#
# BUILD_DIR defaults to "build", FOLDER to BUILD_DIR/installer. The programs
# are built first unless --no-build is given. An earlier installer folder
# at FOLDER is replaced; any other non-empty FOLDER is left alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_first=1
if [ "${1:-}" = "--no-build" ]; then build_first=0; shift; fi
build=$(realpath -m "${1:-$root/build}")
folder=$(realpath -m "${2:-$build/installer}")

programs=(orlamo lfmigrate oskavel)
libraries=(libvhsupp32.so libvhbrev32.so)
data=(oskavel.bmp)

if [ "$build_first" = 1 ]; then
  [ -f "$build/CMakeCache.txt" ] ||
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$build" --parallel "$(nproc)" --target "${programs[@]}" tessaline_install
fi

bin=$build/bin
for name in install "${programs[@]}" "${libraries[@]}" "${data[@]}"; do
  if [ ! -f "$bin/$name" ]; then
    echo "make_installer_folder: $bin/$name is missing; build the programs first" >&2
    exit 1
  fi
done

if [ -e "$folder" ] && [ -n "$(ls -A "$folder")" ] &&
   ! { [ -f "$folder/install" ] && [ -f "$folder/orlamo@" ]; }; then
  echo "make_installer_folder: $folder is not empty and is no installer folder; choose another" >&2
  exit 1
fi

# Built beside the target and moved into place when complete.
mkdir -p "$(dirname "$folder")"
staging=$(mktemp -d "$(dirname "$folder")/.installer.XXXXXX")
trap 'rm -rf "$staging"' EXIT
install -m 0755 "$bin/install" "$staging/install"
for name in "${programs[@]}" "${libraries[@]}"; do
  install -m 0755 "$bin/$name" "$staging/$name@"
done
for name in "${data[@]}"; do
  install -m 0644 "$bin/$name" "$staging/$name@"
done
chmod 0755 "$staging"
rm -rf "$folder"
mv "$staging" "$folder"
trap - EXIT
echo "$folder"
