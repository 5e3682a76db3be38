#!/usr/bin/env bash
# Builds and runs every test: the release tree first, then the fuzz targets
# for 10 s each where clang is present (tools/fuzz.sh; TB77_FUZZ=0 skips
# them), then the ASan/UBSan tree (suites labelled "sanitize") and the TSan
# tree (suites labelled "tsan").
# The sanitizer trees triple the build, so they run by default only on
# machines with at least 6 cores; TB77_SANITIZERS=1 forces them, =0 skips them.
# The fuzz and sanitizer trees build at the lowest priority while the release
# tests run (those wait on Xvfb windows and subprocesses much of the time),
# and the two sanitizer test runs share the cores.  Each stage prints the
# seconds since the start.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
stage() { echo "== $1 at $SECONDS s"; }

fuzz=0
if [ "${TB77_FUZZ:-1}" != 0 ]; then
  if command -v clang++ >/dev/null 2>&1; then
    fuzz=1
  else
    echo "fuzz targets skipped: no clang++"
  fi
fi
sanitizers=${TB77_SANITIZERS:-auto}
if [ "$sanitizers" = auto ]; then
  if [ "$jobs" -ge 6 ]; then sanitizers=1; else sanitizers=0; fi
fi
[ "$sanitizers" = 1 ] || echo "sanitizer trees skipped on $jobs cores (TB77_SANITIZERS=1 runs them)"

stage "release build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"

# The other trees, built behind the release tests; their output goes to
# build/other-trees.log and is shown when a build fails.
others=build/other-trees.log
other_trees() {
  set -e
  if [ "$fuzz" = 1 ]; then
    tools/fuzz.sh --build
  fi
  if [ "$sanitizers" = 1 ]; then
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTB77_SANITIZE=address,undefined -DTB77_BENCH=OFF
    cmake --build build-asan -j"$jobs"
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTB77_SANITIZE=thread -DTB77_BENCH=OFF
    cmake --build build-tsan -j"$jobs"
  fi
}
builder=
if [ "$fuzz" = 1 ] || [ "$sanitizers" = 1 ]; then
  # A session of its own, so that a failed run can end the whole build.
  export -f other_trees
  export fuzz sanitizers jobs
  setsid nice -n 19 bash -c other_trees >"$others" 2>&1 &
  builder=$!
  trap '[ -z "$builder" ] || kill -- -"$builder" 2>/dev/null || true' EXIT
fi

stage "release tests"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

if [ -n "$builder" ]; then
  stage "waiting for the other trees"
  if ! wait "$builder"; then
    builder=
    tail -n 100 "$others"
    echo "building the fuzz or sanitizer trees failed (whole log: $others)"
    exit 1
  fi
  builder=
fi

if [ "$fuzz" = 1 ]; then
  stage "fuzz targets"
  TB77_FUZZ_SECONDS=${TB77_FUZZ_SECONDS:-10} tools/fuzz.sh
fi

if [ "$sanitizers" = 1 ]; then
  stage "sanitizer tests"
  # Both runs at once, each on all cores: the TSan suites are few and long,
  # and fill the gaps the many short ASan cases leave.  Each log is printed
  # whole when its run ends.
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" -L sanitize --timeout 900 \
    >build-asan/ctest.log 2>&1 &
  asan=$!
  TSAN_OPTIONS=halt_on_error=1 \
    ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L tsan --timeout 900 \
    >build-tsan/ctest.log 2>&1 &
  tsan=$!
  status=0
  wait "$asan" || status=1
  cat build-asan/ctest.log
  wait "$tsan" || status=1
  cat build-tsan/ctest.log
  [ "$status" = 0 ] || exit 1
fi
stage "done"
