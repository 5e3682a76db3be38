#!/usr/bin/env bash
# Builds the fuzz tree (build-fuzz/: clang, coverage in every library, UBSan;
# TB77_FUZZ_SANITIZE=address,undefined adds ASan at about a sixth of the
# speed, for long runs) and runs every fuzz_* target it built for a bounded
# time each: TB77_FUZZ_SECONDS (default 20).  The targets run side by side,
# as many at once as there are cores (each is one process on one core).
# Each target grows its corpus in build-fuzz/corpus/NAME, so later runs
# start deeper; a crash or a sanitizer report fails the script and leaves the
# input in build-fuzz/crashes/.  Prints per target: runs, executions per
# second, coverage (cov: and ft:).  `tools/fuzz.sh --build` only builds;
# TB77_JOBS sets the build's parallel jobs (default: the cores).
set -euo pipefail
usage="Usage: tools/fuzz.sh [--build]   (TB77_FUZZ_SECONDS, TB77_FUZZ_SANITIZE, TB77_JOBS in the environment)"
case "${1:-}" in
  ""|--build) ;;
  -h|--help) echo "$usage"; exit 0 ;;
  *) echo "fuzz.sh: unknown option $1" >&2; echo "$usage" >&2; exit 2 ;;
esac
cd "$(dirname "$0")/.."
seconds=${TB77_FUZZ_SECONDS:-20}
sanitize=${TB77_FUZZ_SANITIZE:-undefined}
jobs=${TB77_JOBS:-$(nproc)}
# libFuzzer takes 0 seconds as no limit at all, and a build of 0 jobs fails
# late: a count is a whole number from 1 up.
for count in "TB77_FUZZ_SECONDS=$seconds" "TB77_JOBS=$jobs"; do
  case "${count#*=}" in
    ""|0*|*[!0-9]*) echo "fuzz.sh: ${count%%=*} needs a whole number from 1 up, not '${count#*=}'" >&2; exit 2 ;;
  esac
done
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTB77_FUZZ=ON -DTB77_SANITIZE="$sanitize" -DTB77_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_all
if [ "${1:-}" = --build ]; then
  exit 0
fi
mkdir -p build-fuzz/crashes
targets=$(find build-fuzz/tests -path '*/CMakeFiles' -prune -o -type f -name 'fuzz_*' -perm -u+x -print | sort)
if [ -z "$targets" ]; then
  echo "fuzz: no targets built"
  exit 1
fi

# Each run leaves its exit status in build-fuzz/NAME.status.
run() {
  local t=$1 name corpus log status=0
  name=$(basename "$t")
  corpus=build-fuzz/corpus/$name
  log=build-fuzz/$name.log
  mkdir -p "$corpus"
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    "$t" -max_total_time="$seconds" -timeout=25 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/crashes/$name-" "$corpus" >"$log" 2>&1 || status=$?
  echo "$status" >"build-fuzz/$name.status"
}

running=0
for t in $targets; do
  rm -f "build-fuzz/$(basename "$t").status"
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run "$t" &
  running=$((running + 1))
done
wait

failed=0
for t in $targets; do
  name=$(basename "$t")
  corpus=build-fuzz/corpus/$name
  log=build-fuzz/$name.log
  if [ "$(cat "build-fuzz/$name.status" 2>/dev/null)" != 0 ]; then
    tail -n 60 "$log"
    echo "fuzz: $name failed (log $log, inputs in build-fuzz/crashes/)"
    failed=1
    continue
  fi
  figure() { grep -o "stat::$1: *[0-9]*" "$log" | grep -o '[0-9]*$' || echo '?'; }
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*' || echo '?')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | grep -o '[0-9]*' || echo '?')
  echo "fuzz: $name ${seconds} s: $(figure number_of_executed_units) runs, $(figure average_exec_per_sec)/s, cov $cov, ft $ft, corpus $(ls "$corpus" | wc -l)"
done
exit "$failed"
