#!/usr/bin/env bash
# Builds the Debian package from the build folder, checks it with lintian (no error or warning
# allowed) and unpacks it into the given folder for the launcher's tests.
#   deb_check.sh <build folder> <folder to unpack into>
set -euo pipefail
build=$1
root=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" > "$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(echo "$out"/kestrune-solutions_*.deb)
[ -f "$deb" ] || { echo "FAIL: no package was made"; exit 1; }
status=0
lintian --fail-on error,warning --no-tag-display-limit "$deb" > "$out/lintian.log" 2>&1 || status=$?
grep -v "running with root privileges" "$out/lintian.log" || true
[ "$status" -eq 0 ] || { echo "FAIL: lintian"; exit 1; }
rm -rf "$root"
dpkg-deb -x "$deb" "$root"
echo "1 passed, 0 failed"
