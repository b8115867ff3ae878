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
            share/metainfo/kestrune-solutions.metainfo.xml \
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
grep -qx "Exec=\"$prefix/libexec/kestrune-solutions/kestrune-solutions-launcher\" %f" \
  "$prefix/share/applications/kestrune-solutions.desktop" || fail "the desktop entry does not run the launcher"
grep -qx "MimeType=inode/directory;" "$prefix/share/applications/kestrune-solutions.desktop" \
  || fail "the desktop entry does not open folders"
# POSIX sh only: the launcher must run under dash, and parse under the strictest shell at hand.
dash -n "$prefix/libexec/kestrune-solutions/kestrune-solutions-launcher" || fail "the launcher is not POSIX sh"
head -n 1 "$prefix/libexec/kestrune-solutions/kestrune-solutions-launcher" | grep -qx "#!/bin/sh" || fail "the launcher's interpreter"
desktop-file-validate "$prefix/share/applications/kestrune-solutions.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net --explain "$prefix/share/metainfo/kestrune-solutions.metainfo.xml" || fail "appstreamcli validate"
echo "1 passed, 0 failed"
