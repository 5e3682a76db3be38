#!/usr/bin/env bash
# tools/test.sh's count of tests at once (tools/test_slots.sh), and the slot
# sizes it reads.
set -u
. "$1"
failures=0
expect() {
  local what=$1 got=$2 want=$3
  if [ "$got" = "$want" ]; then
    echo "ok   $what"
  else
    echo "FAIL $what: got '$got', expected '$want'"
    failures=$((failures + 1))
  fi
}
# "-": /proc/meminfo gave nothing.
#      what                                       available slot cores  slots
while read -r what avail slot cores want; do
  [ "$avail" != - ] || avail=""
  expect "${what//_/ }" "$(test_slots "$avail" "$slot" "$cores")" "$want"
done <<'TABLE'
no_memory_reported_still_runs_one           -       768  16     1
0_MB_available_still_runs_one               0       768  16     1
less_than_a_slot_runs_one                   700     768  2      1
a_few_slots_on_many_cores                   3000    768  16     3
as_many_slots_as_cores                      6144    1536 4      4
more_slots_than_cores_runs_one_a_core       100000  768  4      4
TABLE
for name in release sanitize tsan_case; do
  mb=$(test_memory "$name")
  expect "tools/test-memory.txt gives $name a size in MB" "$([[ $mb =~ ^[1-9][0-9]*$ ]] && echo yes)" yes
done
[ "$failures" = 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all checks passed"
