#!/usr/bin/env bash
# Sets up a Debian 12 machine for Kestrune Solutions, builds it, then either starts it on the
# bundled sample catalogue (run) or runs the whole test suite (test): the tests, the same tests
# built with AddressSanitizer and UndefinedBehaviorSanitizer, and a bounded run of each fuzzer.
#   scripts/build.sh run | test
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-run}

packages=(cmake g++ make pkg-config qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 libxcb1-dev libuchardet-dev
  fonts-liberation2 qt6-translations-l10n)
[ "$mode" = test ] && packages+=(qt6-base-private-dev clang-14 clang-format-14 libclang-rt-14-dev valgrind util-linux desktop-file-utils appstream file
  xvfb xauth xclip dbus-bin dbus-daemon dbus-x11 at-spi2-core libglib2.0-bin strace dpkg-dev lintian
  orca speech-dispatcher openbox xdotool x11-xkb-utils weston qt6-wayland xdg-utils)

echo "== packages: checking ${#packages[@]} Debian packages"
# One query for all: a package dpkg does not know is missing too.
installed=$({ dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true; } |
  awk '/ install ok installed$/ {print $1}')
missing=()
for package in "${packages[@]}"; do
  grep -qxF "$package" <<<"$installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] || echo "== packages: installing ${missing[*]}"
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
# Every build is a preset of CMakePresets.json, the same ones CONTRIBUTING tells people to run.
cmake --preset default

case "$mode" in
  run)
    # Only the program: the tests and the bench are built by the test command.
    cmake --build --preset default -j "$jobs" --target kestrune-solutions
    # The program reads the catalogue folder "files" from its working directory.
    cd sample && exec ../build/kestrune-solutions ;;
  test)
    echo "== format (clang-format, the tree's .clang-format)"
    format=$(command -v clang-format-14 || command -v clang-format)
    find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 "$format" --dry-run -Werror

    cmake --build --preset default -j "$jobs"
    echo "== tests"
    ctest --preset default -j "$jobs"

    echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer"
    cmake --preset sanitize
    cmake --build --preset sanitize -j "$jobs"
    ctest --preset sanitize -j "$jobs"

    echo "== fuzzing, ${FUZZ_SECONDS:-60} s a harness"
    cmake --preset fuzz -DKESTRUNE_FUZZ_SECONDS="${FUZZ_SECONDS:-60}"
    cmake --build --preset fuzz -j "$jobs"
    # A failing input is left in build-fuzz/ under the name libFuzzer gives it.
    ctest --preset fuzz -j "$jobs"
    grep -E "^Done|stat::number_of_executed_units" build-fuzz/Testing/Temporary/LastTest.log
    echo "all test stages passed" ;;
  *)
    echo "usage: $0 run|test" >&2; exit 2 ;;
esac
