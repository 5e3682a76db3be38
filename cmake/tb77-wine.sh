#!/bin/sh
# Runs a Windows program of the cross-built tree under Wine, quietly: CTest
# and gtest discovery call this as CMAKE_CROSSCOMPILING_EMULATOR, with the
# tree's own Wine prefix first, which WINEPREFIX overrides.
[ $# -ge 2 ] || { echo "usage: tb77-wine.sh WINEPREFIX PROGRAM [ARGS...]" >&2; exit 2; }
: "${WINEPREFIX:=$1}"
shift
export WINEPREFIX
WINEDEBUG=-all
export WINEDEBUG
exec wine "$@"
