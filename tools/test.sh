#!/usr/bin/env bash
# Builds and runs every test: the release tree first (the tests that install
# the Debian packages on this machine, label apt, after the others), then the
# ASan/UBSan tree (suites labelled "sanitize"), the fuzz targets for 10 s each
# where clang is present (tools/fuzz.sh; TB77_FUZZ=0 skips them) and the TSan tree
# (suites labelled "tsan"), and the Windows tree (tools/win64.sh: its
# libraries from Debian's source packages, the programs, tests and packages
# cross-built with mingw-w64) with its tests under Wine (tools/win64-test.sh;
# TB77_WINDOWS=0 skips it).
# The ASan/UBSan tree runs on every machine, so that CI on two cores sees
# memory errors too; the TSan tree adds another build and slow tests, so it
# runs by default only with at least 6 cores (both trees on two loaded cores
# took 89 minutes; the README has the figures).  TB77_SANITIZERS=1 forces
# both, =0 skips both.
# The fuzz and sanitizer trees build at the lowest priority behind the
# release build and tests (those wait on Xvfb windows and subprocesses much
# of the time), and the TSan and fuzz trees go on building during the ASan
# tests.  Each stage prints the seconds since the start.
set -euo pipefail
usage="Usage: tools/test.sh   (TB77_SANITIZERS=0/1, TB77_FUZZ=0, TB77_WINDOWS=0 in the environment)"
case "${1:-}" in
  "") ;;
  -h|--help) echo "$usage"; exit 0 ;;
  *) echo "test.sh: unknown option $1" >&2; echo "$usage" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
jobs=$(nproc)
# tools/deps.sh gives the sound-server tests their server: in a whole run
# they fail where it is missing rather than skip (a plain ctest skips).
export TB77_SOUND_SERVER=${TB77_SOUND_SERVER:-required}
stage() { echo "== $1 at $SECONDS s"; }
# A test process needs memory as well as a core: on a machine with many
# cores and little memory one per core would run it out of memory, so each
# run's jobs are also capped by the memory available when it starts, a slot
# of tools/test-memory.txt's size each (its name as the argument).
. tools/test_slots.sh
test_jobs() {
  local avail
  avail=$(awk '/^MemAvailable:/ { print int($2 / 1024) }' /proc/meminfo 2>/dev/null || true)
  test_slots "$avail" "$(test_memory "$1")" "$jobs"
}

fuzz=0
if [ "${TB77_FUZZ:-1}" != 0 ]; then
  if command -v clang++ >/dev/null 2>&1; then
    fuzz=1
  else
    echo "fuzz targets skipped: no clang++"
  fi
fi
win64=1
if [ "${TB77_WINDOWS:-1}" = 0 ]; then
  win64=0
  echo "Windows tree skipped (TB77_WINDOWS=0)"
fi
asan=1 tsan=1
case "${TB77_SANITIZERS:-auto}" in
  0) asan=0 tsan=0; echo "sanitizer trees skipped (TB77_SANITIZERS=0)" ;;
  1) ;;
  *) if [ "$jobs" -lt 6 ]; then
       tsan=0
       echo "TSan tree skipped on $jobs cores (TB77_SANITIZERS=1 runs it)"
     fi ;;
esac

# The other trees build behind the release build and tests, each in a
# session of its own (so that a failed run can end it whole) at the lowest
# priority; their output goes to build/NAME.log and is shown when a build
# fails.
mkdir -p build
builders=()
build_behind() {
  local name=$1
  shift
  # A new session is a new scheduler autogroup, which weighs as much as the
  # script's own whatever its processes' nice: the group is niced too.
  setsid bash -c 'echo 19 >/proc/self/autogroup 2>/dev/null || true; exec nice -n 19 bash -c "$1"' \
    build_behind "$*" >"build/$name.log" 2>&1 &
  builders+=($!)
  eval "builder_$name=$!"
}
trap 'for b in "${builders[@]}"; do kill -- -"$b" 2>/dev/null || true; done' EXIT
wait_for() {
  local name=$1 pid
  pid=$(eval echo "\$builder_$name")
  stage "waiting for the $name tree"
  if ! wait "$pid"; then
    tail -n 100 "build/$name.log"
    echo "building the $name tree failed (whole log: build/$name.log)"
    exit 1
  fi
}
# The ASan tree, the largest, takes every core; the TSan and fuzz trees half
# each, and go on building during the ASan tests.
if [ "$asan" = 1 ]; then
  build_behind asan "set -e && cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTB77_SANITIZE=address,undefined -DTB77_BENCH=OFF && cmake --build build-asan -j$jobs"
fi
if [ "$tsan" = 1 ]; then
  build_behind tsan "set -e && cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTB77_SANITIZE=thread -DTB77_BENCH=OFF && cmake --build build-tsan -j$(( (jobs + 1) / 2 ))"
fi
if [ "$win64" = 1 ]; then
  build_behind win64 "tools/win64.sh -j$(( (jobs + 1) / 2 )) --linux-build build"
fi
if [ "$fuzz" = 1 ]; then
  build_behind fuzz "TB77_JOBS=$(( (jobs + 1) / 2 )) tools/fuzz.sh --build"
fi

stage "release build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"

t=$(test_jobs release)
stage "release tests ($t at once)"
ctest --test-dir build --output-on-failure -j"$t" --timeout 600 -LE apt
# The tests that install on this machine (the Debian packages) run only when
# asked, after the others, with the packages the run above made.
stage "installed packages"
TB77_APT=1 ctest --test-dir build --output-on-failure -L apt -FS tb77_deb --timeout 900

if [ "$asan" = 1 ]; then
  wait_for asan
  t=$(test_jobs sanitize)
  stage "ASan/UBSan tests ($t at once)"
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$t" -L sanitize --timeout 900
fi

if [ "$fuzz" = 1 ]; then
  wait_for fuzz
  stage "fuzz targets"
  TB77_FUZZ_SECONDS=${TB77_FUZZ_SECONDS:-10} tools/fuzz.sh
fi

if [ "$win64" = 1 ]; then
  wait_for win64
  t=$(test_jobs release)
  stage "Windows tests under Wine ($t at once)"
  tools/win64-test.sh build-win64 -j"$t"
fi

if [ "$tsan" = 1 ]; then
  wait_for tsan
  t=$(test_jobs sanitize)
  stage "TSan tests ($t slots)"
  TSAN_OPTIONS=halt_on_error=1 \
    ctest --test-dir build-tsan --output-on-failure -j"$t" -L tsan --timeout 900
fi
stage "done"
