#!/usr/bin/env bash
# Builds the Debian package from the build folder, checks it with lintian --pedantic (no tag
# allowed, info and pedantic ones too) and unpacks it into the given folder for the launcher's tests.
#   deb_check.sh <build folder> <folder to unpack into>
set -euo pipefail
build=$(cd "$1" && pwd)
root=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cpack --config "$build/CPackConfig.cmake" -B "$out" > "$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; exit 1; }
deb=$(echo "$out"/kestrune-solutions_*.deb)
[ -f "$deb" ] || { echo "FAIL: no package was made"; exit 1; }
status=0
lintian --pedantic --fail-on error,warning,info,pedantic --tag-display-limit 0 "$deb" > "$out/lintian.log" 2>&1 || status=$?
grep -v "running with root privileges" "$out/lintian.log" || true
[ "$status" -eq 0 ] || { echo "FAIL: lintian"; exit 1; }
rm -rf "$root"
dpkg-deb -x "$deb" "$root"

# Installed for real, with the triggers of the machine's packages (root only, and only where
# the package is not installed already; it is purged again afterwards): the reader must never
# become the program that opens folders, and the desktop's launch of the entry on a folder
# must still open that folder's catalogue.
if [ "$(id -u)" -eq 0 ] && ! dpkg-query -W kestrune-solutions > /dev/null 2>&1; then
  trap 'dpkg -P kestrune-solutions > /dev/null 2>&1 || true; rm -rf "$out"' EXIT
  if ! dpkg -i "$deb" > "$out/dpkg.log" 2>&1; then
    cat "$out/dpkg.log"
    echo "FAIL: the package does not install"
    exit 1
  fi
  fresh() { env -i PATH="$PATH" LANG=C.UTF-8 HOME="$out/home" XDG_CONFIG_HOME="$out/home/.config" \
    XDG_DATA_HOME="$out/home/.local/share" "$@"; }
  mkdir -p "$out/home"
  if command -v xdg-mime > /dev/null; then
    default=$(fresh xdg-mime query default inode/directory 2>/dev/null || true)
    case "$default" in *kestrune*) echo "FAIL: xdg-mime's default for folders is $default"; exit 1 ;; esac
  fi
  if command -v gio > /dev/null; then
    if fresh gio mime inode/directory 2>/dev/null | grep -i "^Default application.*kestrune"; then
      echo "FAIL: gio's default for folders is the reader"; exit 1
    fi
  fi
  if [ -f /etc/mailcap ] && grep -i kestrune /etc/mailcap; then
    echo "FAIL: /etc/mailcap names the reader"; exit 1
  fi
  if command -v gio > /dev/null; then
    mkdir -p "$out/Папка/files/RPG"
    printf 'one\n' > "$out/Папка/files/RPG/Установленный.txt"
    fresh QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$build/tests/plugins" QT_QPA_GENERIC_PLUGINS=kestruneautoanswer \
      KESTRUNE_TEST_LOG="$out/run.log" KESTRUNE_TEST_SCRIPT="pid;list;trigger:N4" \
      gio launch /usr/share/applications/kestrune-solutions.desktop "$out/Папка" < /dev/null > /dev/null 2>&1 \
      || { echo "FAIL: gio launch"; exit 1; }
    for i in $(seq 100); do grep -q "^step trigger:N4" "$out/run.log" 2>/dev/null && break; sleep 0.2; done
    pid=$(sed -n 's/^pid //p' "$out/run.log" 2>/dev/null)
    [ -z "$pid" ] || kill "$pid" 2> /dev/null || true
    grep -qx "line Установленный.txt" "$out/run.log" 2>/dev/null \
      || { echo "FAIL: the installed entry did not open the folder's catalogue: $(cat "$out/run.log" 2>/dev/null)"; exit 1; }
  fi
fi
echo "1 passed, 0 failed"
