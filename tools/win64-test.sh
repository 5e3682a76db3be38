#!/usr/bin/env bash
# Runs the Windows tree's tests under Wine: in a Wine prefix of their own,
# made first and removed afterwards, with its server started before ctest
# (a server that a test's own wine starts keeps ctest's output pipe open,
# and costs seconds a test).  Arguments after the tree go to ctest.
set -euo pipefail
usage="Usage: tools/win64-test.sh [BUILD_DIR [CTEST_ARGS...]]   (default build-win64)"
case "${1:-}" in
  -h|--help) echo "$usage"; exit 0 ;;
esac
tree=${1:-build-win64}
[ $# -gt 0 ] && shift
if [ ! -f "$tree/CTestTestfile.cmake" ]; then
  echo "win64-test.sh: $tree is not a built tree (tools/win64.sh builds it)" >&2
  exit 2
fi
WINEPREFIX=$(mktemp -d /tmp/tb77-wine-XXXXXX)
export WINEPREFIX WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# No display for the prefix's own programs: the window tests give theirs.
unset DISPLAY
cleanup() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  rm -rf "$WINEPREFIX"
}
trap cleanup EXIT
wineserver -p
setarch -R wineboot -i >/dev/null 2>&1
# As on Windows, a name that starts with a dot is not hidden by that alone.
setarch -R wine reg add 'HKCU\Software\Wine' /v ShowDotFiles /d Y /f >/dev/null
# A drive of the tests' own, for the cases on a drive's root (D:\a\b).
mkdir "$WINEPREFIX/drive_d"
ln -s ../drive_d "$WINEPREFIX/dosdevices/d:"
export FE_TEST_DRIVE=D:
ctest --test-dir "$tree" --output-on-failure --timeout 900 "$@"
