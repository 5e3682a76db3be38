#!/usr/bin/env bash
# Builds and runs every test: the release build, then the ASan/UBSan build of
# the suites labelled "sanitize" and the TSan build of those labelled "tsan".
# TB77_SKIP_SANITIZERS=1 runs only the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600
if [ "${TB77_SKIP_SANITIZERS:-0}" != "1" ]; then
  cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTB77_SANITIZE=address,undefined -DTB77_BENCH=OFF
  cmake --build build-asan -j"$jobs"
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs" -L sanitize --timeout 900
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTB77_SANITIZE=thread -DTB77_BENCH=OFF
  cmake --build build-tsan -j"$jobs"
  TSAN_OPTIONS=halt_on_error=1 \
    ctest --test-dir build-tsan --output-on-failure -j"$jobs" -L tsan --timeout 900
fi
