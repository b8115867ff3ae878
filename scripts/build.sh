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
  xvfb xauth dbus-bin dbus-daemon dbus-x11 at-spi2-core libglib2.0-bin strace dpkg-dev lintian
  orca speech-dispatcher openbox xdotool x11-xkb-utils weston qt6-wayland xdg-utils)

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

case "$mode" in
  run)
    # Only the program: the tests and the bench are built by the test command.
    cmake --build build -j "$jobs" --target kestrune-solutions
    # The program reads the catalogue folder "files" from its working directory.
    cd sample && exec ../build/kestrune-solutions ;;
  test)
    echo "== format (clang-format, the tree's .clang-format)"
    format=$(command -v clang-format-14 || command -v clang-format)
    find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 "$format" --dry-run -Werror

    cmake --build build -j "$jobs"
    echo "== tests"
    ctest --test-dir build --output-on-failure -j "$jobs"

    echo "== tests with AddressSanitizer and UndefinedBehaviorSanitizer"
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKESTRUNE_SANITIZE=ON
    cmake --build build-asan -j "$jobs"
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp" \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-asan --output-on-failure -j "$jobs"

    echo "== fuzzing, ${FUZZ_SECONDS:-60} s a harness"
    CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRUNE_FUZZ=ON -DBUILD_TESTING=OFF
    cmake --build build-fuzz -j "$jobs" --target fuzz_text fuzz_name fuzz_find
    for harness in text name find; do
      corpus=$(mktemp -d)
      log=build-fuzz/fuzz_$harness.log
      if ! build-fuzz/fuzz_$harness -max_total_time="${FUZZ_SECONDS:-60}" -max_len=4096 -print_final_stats=1 \
           -artifact_prefix="build-fuzz/" "$corpus" "tests/corpus/$harness" > "$log" 2>&1; then
        tail -n 40 "$log"
        echo "fuzz_$harness failed; the failing input is in build-fuzz/"
        exit 1
      fi
      grep -E "^Done|stat::number_of_executed_units" "$log"
      rm -rf "$corpus"
    done
    echo "all test stages passed" ;;
  *)
    echo "usage: $0 run|test" >&2; exit 2 ;;
esac
