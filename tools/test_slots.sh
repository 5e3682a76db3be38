# Sourced by tools/test.sh (and its test): how many tests run at once.
# test_slots AVAILABLE_MB SLOT_MB CORES: as many slots as the memory holds,
# at least one (a machine short of memory runs them one by one) and no more
# than the cores.
test_slots() {
  local n=$(( ${1:-0} / $2 ))
  [ "$n" -ge 1 ] || n=1
  [ "$n" -le "$3" ] || n=$3
  echo "$n"
}

# test_memory NAME: the MB tools/test-memory.txt gives NAME.
test_memory() {
  awk -F= -v name="$1" '$1 == name { print $2 }' "$(dirname "${BASH_SOURCE[0]}")/test-memory.txt"
}
