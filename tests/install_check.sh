#!/usr/bin/env bash
# Installs the build into a temporary prefix, checks every file is in its place, and validates
# the desktop entry and the AppStream metadata.
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" > /dev/null

fail() { echo "FAIL: $*"; exit 1; }
for file in bin/kestrune-solutions \
            share/applications/kestrune-solutions.desktop \
            share/metainfo/example.kestrune.solutions.metainfo.xml \
            share/icons/hicolor/scalable/apps/kestrune-solutions.svg \
            share/icons/hicolor/48x48/apps/kestrune-solutions.png \
            share/icons/hicolor/64x64/apps/kestrune-solutions.png \
            share/icons/hicolor/128x128/apps/kestrune-solutions.png \
            share/icons/hicolor/256x256/apps/kestrune-solutions.png \
            share/kestrune-solutions/files/RPG \
            share/doc/kestrune-solutions/copyright; do
  [ -e "$prefix/$file" ] || fail "$file is not installed"
done
[ -x "$prefix/bin/kestrune-solutions" ] || fail "the program is not executable"
for size in 48 64 128 256; do
  file "$prefix/share/icons/hicolor/${size}x${size}/apps/kestrune-solutions.png" | grep -q "$size x $size, 8-bit/color RGBA" \
    || fail "the ${size} px icon is not ${size} x ${size} with alpha"
done
[ "$(find "$prefix/share/kestrune-solutions/files" -type f | wc -l)" -ge 9 ] || fail "the sample catalogue is incomplete"
[ -x "$prefix/libexec/kestrune-solutions/kestrune-solutions-launcher" ] || fail "the launcher is not installed"
# A plain prefix stands bare in Exec, so that every opener runs it (xdg-open's generic mode
# takes the first word as it is, quotes and all).
grep -qx "Exec=$prefix/libexec/kestrune-solutions/kestrune-solutions-launcher %f" \
  "$prefix/share/applications/kestrune-solutions.desktop" || fail "the desktop entry does not run the launcher"
! grep -q "^MimeType=" "$prefix/share/applications/kestrune-solutions.desktop" \
  || fail "the desktop entry declares a MIME type: it could become the default for it"
# A prefix holding every character the spec reserves, and %: quoted, escaped, valid. (CMake
# itself cannot install into such a prefix; the entry is written by its script alone.)
odd=$(mktemp -d)
trap 'rm -rf "$prefix" "$odd"' EXIT
oddprefix="$odd/a b\"c'd\$e\`f\\g%h"
source_dir=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$oddprefix/share/applications"
cmake -DCMAKE_INSTALL_PREFIX="$oddprefix" -DKESTRUNE_LAUNCHER_DIR=libexec/kestrune-solutions \
  -DKESTRUNE_DATA_DIR=share -DKESTRUNE_DESKTOP_IN="$source_dir/packaging/kestrune-solutions.desktop.in" \
  -DKESTRUNE_DESKTOP_OUT="$odd/desktop" -P "$source_dir/packaging/InstallDesktopEntry.cmake" > /dev/null
oddentry="$oddprefix/share/applications/kestrune-solutions.desktop"
exec_line=$(grep "^Exec=" "$oddentry")
expected=$(printf '%s' "$oddprefix/libexec/kestrune-solutions/kestrune-solutions-launcher" \
  | sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')
[ "$exec_line" = "Exec=\"$expected\" %f" ] || fail "the quoted Exec line: $exec_line"
desktop-file-validate "$oddentry" || fail "desktop-file-validate, odd prefix"
# Run as a desktop runs it: gio reads the Exec line back into the launcher's path. (Without the
# %: GLib looks for the program before it expands field codes, so it never finds one with %%.)
if command -v gio > /dev/null; then
  runprefix="$odd/a b\"c'd\$e\`f\\g"
  mkdir -p "$runprefix/share/applications" "$runprefix/libexec/kestrune-solutions" "$odd/Папка"
  cmake -DCMAKE_INSTALL_PREFIX="$runprefix" -DKESTRUNE_LAUNCHER_DIR=libexec/kestrune-solutions \
    -DKESTRUNE_DATA_DIR=share -DKESTRUNE_DESKTOP_IN="$source_dir/packaging/kestrune-solutions.desktop.in" \
    -DKESTRUNE_DESKTOP_OUT="$odd/desktop" -P "$source_dir/packaging/InstallDesktopEntry.cmake" > /dev/null
  launcher="$runprefix/libexec/kestrune-solutions/kestrune-solutions-launcher"
  printf '#!/bin/sh\nprintf "%%s\\n" "$0" "$@" > "$(dirname "$0")/ran"\n' > "$launcher"
  chmod +x "$launcher"
  gio launch "$runprefix/share/applications/kestrune-solutions.desktop" "$odd/Папка" || fail "gio launch"
  for i in 1 2 3 4 5 6 7 8 9 10; do [ -s "$(dirname "$launcher")/ran" ] && break; sleep 0.2; done
  [ "$(cat "$(dirname "$launcher")/ran")" = "$(printf '%s\n%s' "$launcher" "$odd/Папка")" ] \
    || fail "gio launch ran: $(cat "$(dirname "$launcher")/ran" 2>/dev/null)"
fi
# POSIX sh only: the launcher must run under dash, and parse under the strictest shell at hand.
dash -n "$prefix/libexec/kestrune-solutions/kestrune-solutions-launcher" || fail "the launcher is not POSIX sh"
head -n 1 "$prefix/libexec/kestrune-solutions/kestrune-solutions-launcher" | grep -qx "#!/bin/sh" || fail "the launcher's interpreter"
# The manual page tells the keys and the catalogue's rules, as the README does, without a
# formatter's complaint.
manual=$(zcat "$prefix/share/man/man1/kestrune-solutions.1.gz" | groff -man -Tutf8 -ww -rHY=0 -P-cbou 2> "$prefix/groff.log") \
  || fail "the manual page does not format"
[ -s "$prefix/groff.log" ] && fail "the manual page: $(cat "$prefix/groff.log")"
for fact in Ctrl+F F3 Shift+F3 Esc Enter Ctrl+0 F10 KOI8-R CP866 ISO-8859-5 "three characters"; do
  printf '%s' "$manual" | tr -s ' \n' ' ' | grep -qF -- "$fact" || fail "the manual page does not tell of $fact"
done
desktop-file-validate "$prefix/share/applications/kestrune-solutions.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/example.kestrune.solutions.metainfo.xml" || fail "appstreamcli validate"
# The tree as a software centre reads it: the file named after the id, the desktop entry found.
appstreamcli validate-tree --no-net "$prefix" || fail "appstreamcli validate-tree"
# xdg-open on a desktop it does not know (a bare window manager) reads the Exec line itself,
# its first word as it stands: with the reader chosen for folders, it must run the launcher.
if command -v xdg-open > /dev/null && command -v xdg-mime > /dev/null; then
  launcher="$prefix/libexec/kestrune-solutions/kestrune-solutions-launcher"
  printf '#!/bin/sh\nprintf "%%s\\n" "$0" "$@" > "$(dirname "$0")/ran"\n' > "$launcher"
  user="$odd/user"
  mkdir -p "$user/config" "$user/home" "$odd/Папка"
  printf '[Default Applications]\ninode/directory=kestrune-solutions.desktop\n' > "$user/config/mimeapps.list"
  # Its own reading of the entry, not the helpers it falls back on when that fails.
  mkdir -p "$user/bin"
  for helper in mimeopen run-mailcap; do printf '#!/bin/sh\nexit 1\n' > "$user/bin/$helper"; chmod +x "$user/bin/$helper"; done
  env -i PATH="$user/bin:$PATH" LANG=C.UTF-8 HOME="$user/home" XDG_CONFIG_HOME="$user/config" \
    XDG_DATA_HOME="$user/home/.local/share" XDG_DATA_DIRS="$prefix/share:/usr/share" DISPLAY=:0 \
    xdg-open "$odd/Папка" || fail "xdg-open in its generic mode: status $?"
  for i in 1 2 3 4 5 6 7 8 9 10; do [ -s "$(dirname "$launcher")/ran" ] && break; sleep 0.2; done
  [ "$(cat "$(dirname "$launcher")/ran" 2>/dev/null)" = "$(printf '%s\n%s' "$launcher" "$odd/Папка")" ] \
    || fail "xdg-open ran: $(cat "$(dirname "$launcher")/ran" 2>/dev/null)"
fi
echo "1 passed, 0 failed"
