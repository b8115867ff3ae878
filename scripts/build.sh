#!/usr/bin/env bash
# Sets up a Debian 12 machine for Kestrune Solutions, builds it, then either starts it on the
# bundled sample catalogue (run) or runs the whole test suite (test).
#   scripts/build.sh run | test
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-run}

packages=(cmake g++ make qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 fonts-liberation2)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"

case "$mode" in
  run)
    # The program reads the catalogue folder "files" from its working directory.
    cd sample && exec ../build/kestrune-solutions ;;
  test)
    ctest --test-dir build --output-on-failure -j "$jobs" ;;
  *)
    echo "usage: $0 run|test" >&2; exit 2 ;;
esac
