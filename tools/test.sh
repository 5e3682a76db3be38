#!/usr/bin/env bash
# Builds and runs every test: the release tree first, then the fuzz targets
# for 10 s each where clang is present (tools/fuzz.sh; TB77_FUZZ=0
# skips them), then the ASan/UBSan tree (suites labelled "sanitize") and the
# TSan tree (suites labelled "tsan").
# The sanitizer trees triple the build, so they run by default only on
# machines with at least 6 cores; TB77_SANITIZERS=1 forces them, =0 skips them.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

if [ "${TB77_FUZZ:-1}" != 0 ]; then
  if command -v clang++ >/dev/null 2>&1; then
    TB77_FUZZ_SECONDS=${TB77_FUZZ_SECONDS:-10} tools/fuzz.sh
  else
    echo "fuzz targets skipped: no clang++"
  fi
fi

sanitizers=${TB77_SANITIZERS:-auto}
if [ "$sanitizers" = auto ]; then
  if [ "$jobs" -ge 6 ]; then sanitizers=1; else sanitizers=0; fi
fi
if [ "$sanitizers" != 1 ]; then
  echo "sanitizer trees skipped on $jobs cores (TB77_SANITIZERS=1 runs them)"
  exit 0
fi
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTB77_SANITIZE=address,undefined -DTB77_BENCH=OFF
cmake --build build-asan -j"$jobs"
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs" -L sanitize --timeout 900
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTB77_SANITIZE=thread -DTB77_BENCH=OFF
cmake --build build-tsan -j"$jobs"
TSAN_OPTIONS=halt_on_error=1 \
  ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L tsan --timeout 900
