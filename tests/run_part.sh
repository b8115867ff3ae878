#!/bin/sh
# Runs one part of a QtTest program's test functions: every <parts>-th, from the <part>-th, in
# one process. A long suite is so made several ctest cases, each well inside its time limit on
# a busy machine, and a function added to the suite is in one of them without more ado.
#   run_part.sh <test program> <part> <parts>
set -eu
program=$1
part=$2
parts=$3
functions=$("$program" -functions 2> /dev/null | sed -n 's/()$//p' | awk -v k="$part" -v n="$parts" 'NR % n == k % n')
[ -n "$functions" ] || exit 0
# shellcheck disable=SC2086 # one argument a function
exec "$program" $functions
