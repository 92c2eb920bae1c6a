#!/usr/bin/env bash
# A fixed fuzz run, for the test gate: the same commit runs the same inputs,
# and so gives the same result, on every run and every machine.
#   fuzz/fixed.sh TARGET [RUNS]
#   TARGET: one of fuzz/CMakeLists.txt's targets
#   RUNS: inputs to run, the seeds among them; without it the target's own
#         number from fuzz/CMakeLists.txt, about a minute of one core here.
# What makes it repeatable:
# - seed 1 and a fixed number of inputs, no time limit;
# - a fresh copy of the committed corpus each time, one folder per input in
#   name order (libFuzzer reads a folder in whatever order the file system
#   lists it), and no reloading of the corpus while running (it is timed);
# - no mutations from comparison traces (-use_cmp=0): optimised code compares
#   addresses (the vectoriser's overlap checks), which change with every
#   start, and libFuzzer would put them into inputs;
# - the targets fix the time and the command line that the writer puts into
#   every document (harness.h).
# The open-ended run with everything on is fuzz/run.sh. The targets must be
# built (fuzz/run.sh all 0). A finding is kept as
# $FUZZ_BUILD_DIR/findings/TARGET/crash-* (or leak-, timeout-, oom-) and
# ends the script with status 1; fuzz/fixed.sh TARGET finds it again.
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/targets.sh
if [ $# -lt 1 ]; then
  echo "usage: fuzz/fixed.sh TARGET [RUNS]  (TARGET: $(fuzz_target_names))" >&2
  exit 2
fi
target="$1"
runs="$(fuzz_target_field 3 "$target")"
if [ -z "$runs" ]; then
  echo "fuzz/fixed.sh: no target $target ($(fuzz_target_names))" >&2
  exit 2
fi
runs="${2:-$runs}"
build="${FUZZ_BUILD_DIR:-build-fuzz}"
program="$build/fuzz/fuzz_$target"
[ -x "$program" ] || { echo "fuzz/fixed.sh: $program is not built (fuzz/run.sh $target 0)" >&2; exit 2; }

work="$build/fixed/$target"
findings="$build/findings/$target"
rm -rf "$work"
mkdir -p "$work/new" "$findings"
seeds=()
i=0
while IFS= read -r file; do
  i=$((i + 1))
  dir="$work/seeds/$(printf '%05d' "$i")"
  mkdir -p "$dir"
  cp "fuzz/corpus/$target/$file" "$dir/"
  seeds+=("$dir")
done < <(LC_ALL=C ls "fuzz/corpus/$target")

# The most a page may cost in this build is about 50 s (the content walk
# the limits allow, MaxPageContentBytes in driver/page/pagelimits.h): an input
# that runs longer hangs. Each target's memory limit stands in its row.
rss="$(fuzz_target_field 5 "$target")"
options=(-seed=1 -runs="$runs" -reload=0 -use_cmp=0 -timeout=60 -rss_limit_mb="$rss" -print_final_stats=1
         -artifact_prefix="$findings/")
options+=(-max_len="$(fuzz_target_field 4 "$target")")
[ -f "fuzz/$target.dict" ] && options+=(-dict="fuzz/$target.dict")

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
log="$build/fixed_$target.log"
echo "fuzz/fixed.sh: fuzz_$target, $runs inputs from seed 1" >&2
status=0
if ! "$program" "${options[@]}" "$work/new" "${seeds[@]}" >"$log" 2>&1; then
  status=1
  echo "fuzz/fixed.sh: fuzz_$target found something, see $log and $findings/" >&2
  grep -E "ERROR|finding:|SUMMARY" "$log" | head -5 >&2 || true
fi
done_line="$(grep -E "^#[0-9]+[[:space:]]+DONE" "$log" | tail -1 || true)"
echo "fuzz/fixed.sh: fuzz_$target: ${done_line:-no final line}; $(ls "$work/new" | wc -l) new inputs" >&2
exit $status
