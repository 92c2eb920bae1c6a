# The fuzz targets as fuzz/CMakeLists.txt lists them, for the scripts that
# run them (sourced by fuzz/run.sh, fuzz/fixed.sh and scripts/test.sh).
#   fuzz_target_rows     prints each row: name, links, fixed runs, longest input, memory limit, what it drives
#   fuzz_target_names    prints the names, one line
#   fuzz_target_field N  prints field N (1 name, 3 fixed runs, 4 longest input, 5 memory limit in MB) of target $2
fuzz_target_rows() {
  local list
  list="$(dirname "${BASH_SOURCE[0]}")/CMakeLists.txt"
  sed -n '/^set(ZORARE_FUZZ_TARGET_ROWS$/,/^)$/p' "$list" | sed -n 's/^ *"\(.*\)"$/\1/p'
}
fuzz_target_names() {
  fuzz_target_rows | awk '{printf "%s%s", (NR > 1 ? " " : ""), $1} END {print ""}'
}
fuzz_target_field() {
  fuzz_target_rows | awk -v n="$1" -v t="$2" '$1 == t {print $n}'
}
