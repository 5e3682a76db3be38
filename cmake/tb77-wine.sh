#!/bin/sh
# Runs a Windows program of the cross-built tree under Wine, quietly: CTest
# and gtest discovery call this as CMAKE_CROSSCOMPILING_EMULATOR, with the
# tree's own Wine prefix first, which WINEPREFIX overrides.
# Without address-space randomisation: Debian's Wine has no preloader to
# keep the addresses Windows programs need free, and about one start in two
# hundred then fails ("failed to map the shared user data") with status 1
# and no output.
[ $# -ge 2 ] || { echo "usage: tb77-wine.sh WINEPREFIX PROGRAM [ARGS...]" >&2; exit 2; }
: "${WINEPREFIX:=$1}"
shift
export WINEPREFIX
WINEDEBUG=-all
export WINEDEBUG
exec setarch -R wine "$@"
