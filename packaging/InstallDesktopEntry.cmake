# Writes the desktop entry at install time, when the prefix is known (cpack installs into /usr
# whatever the build's prefix). Exec names the launcher by its full path. A path holding none of
# the characters the desktop entry spec reserves stands bare, as every opener reads it (some
# take Exec's first word as it is, quotes and all); any other is quoted and escaped as the spec
# wants: \ " ` $ escaped for the quotes, then every backslash doubled for the string value. A
# % is doubled either way, for the field codes.
# In: KESTRUNE_LAUNCHER_DIR, KESTRUNE_DATA_DIR (relative to the prefix), KESTRUNE_DESKTOP_IN,
#     KESTRUNE_DESKTOP_OUT (a folder to write it in).
set(path "${CMAKE_INSTALL_PREFIX}/${KESTRUNE_LAUNCHER_DIR}/kestrune-solutions-launcher")
if(path MATCHES "[ \t\n\"'\\><~|&;$*?#()`]")
  string(REPLACE "\\" "\\\\" path "${path}")
  string(REPLACE "\"" "\\\"" path "${path}")
  string(REPLACE "`" "\\`" path "${path}")
  string(REPLACE "$" "\\$" path "${path}")
  string(REPLACE "\\" "\\\\" path "${path}")
  string(REPLACE "%" "%%" path "${path}")
  set(KESTRUNE_LAUNCHER "\"${path}\"")
else()
  string(REPLACE "%" "%%" path "${path}")
  set(KESTRUNE_LAUNCHER "${path}")
endif()
# Written where no other install runs: installs into other prefixes (cpack's, a test's) may
# run at the same time.
string(MD5 destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(entry "${KESTRUNE_DESKTOP_OUT}/${destination}/kestrune-solutions.desktop")
configure_file("${KESTRUNE_DESKTOP_IN}" "${entry}" @ONLY)
file(INSTALL "${entry}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${KESTRUNE_DATA_DIR}/applications")
