#!/bin/sh
# Runs a Windows program of the cross-built tree under Wine, quietly: CTest
# and gtest discovery call this as CMAKE_CROSSCOMPILING_EMULATOR.
WINEDEBUG=-all
export WINEDEBUG
exec wine "$@"
