#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs one of them, or each in turn, for a
# given time on its corpus.
#   fuzz/run.sh TARGET SECONDS [libFuzzer options...]
#   fuzz/run.sh list     the targets and what each drives
#   TARGET: one of fuzz/CMakeLists.txt's targets, or all
#   SECONDS 0 only builds the targets.
# Environment: FUZZ_BUILD_DIR (build-fuzz), FUZZ_JOBS (1: one process; more:
# libFuzzer's fork mode with that many workers), FUZZ_NO_BUILD (1: run what
# is built, so that several runs can go on side by side), JOBS (parallel
# build jobs; the number of cores).
# New inputs go to $FUZZ_BUILD_DIR/corpus/TARGET, the committed corpus is
# only read. A finding is kept as $FUZZ_BUILD_DIR/findings/TARGET/crash-*
# (or leak-, timeout-, oom-) and ends the script with status 1: mend it, then
# copy the input into fuzz/corpus/TARGET/ under its SHA-1.
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/targets.sh
read -r -a targets <<<"$(fuzz_target_names)"
if [ "${1:-}" = list ]; then
  fuzz_target_rows | awk '{name = $1; $1 = $2 = $3 = $4 = $5 = ""; sub(/^ +/, ""); printf "%-14s %s\n", name, $0}'
  exit 0
fi
if [ $# -lt 2 ]; then
  echo "usage: fuzz/run.sh TARGET SECONDS [libFuzzer options...]  (TARGET: ${targets[*]} or all)" >&2
  exit 2
fi
target="$1"
seconds="$2"
shift 2
if [ "$target" = all ]; then
  run=("${targets[@]}")
else
  case " ${targets[*]} " in
    *" $target "*) run=("$target") ;;
    *) echo "fuzz/run.sh: no target $target (${targets[*]} or all)" >&2; exit 2 ;;
  esac
fi
build="${FUZZ_BUILD_DIR:-build-fuzz}"
jobs="${FUZZ_JOBS:-1}"

if [ ! -f "$build/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORARE_TESTS=OFF \
    -DZORARE_FUZZ=ON -DZORARE_SANITIZE=address,undefined >/dev/null
elif [ "${FUZZ_NO_BUILD:-0}" != 1 ]; then
  cmake -S . -B "$build" >/dev/null # a target added since the folder was made
fi
[ "${FUZZ_NO_BUILD:-0}" = 1 ] || cmake --build "$build" -j"${JOBS:-$(nproc)}" --target "${run[@]/#/fuzz_}" >/dev/null
[ "$seconds" -gt 0 ] || exit 0

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
# The most a page may cost in this build is about 50 s (the content walk
# the limits allow, MaxPageContentBytes in driver/page/pagelimits.h): an input
# that runs longer hangs. Each target's memory limit stands in its row.
timeout=60
rss_limit() { fuzz_target_field 5 "$1"; }
status=0
for t in "${run[@]}"; do
  work="$build/corpus/$t"
  findings="$build/findings/$t"
  mkdir -p "$work" "$findings"
  options=(-max_total_time="$seconds" -timeout="$timeout" -rss_limit_mb="$(rss_limit "$t")" -print_final_stats=1
           -artifact_prefix="$findings/")
  options+=(-max_len="$(fuzz_target_field 4 "$t")")
  [ -f "fuzz/$t.dict" ] && options+=(-dict="fuzz/$t.dict")
  [ "$jobs" -gt 1 ] && options+=(-fork="$jobs")
  echo "fuzz/run.sh: fuzz_$t for ${seconds}s" >&2
  log="$build/fuzz_$t.log"
  if ! "$build/fuzz/fuzz_$t" "${options[@]}" "$@" "$work" "fuzz/corpus/$t" >"$log" 2>&1; then
    status=1
    echo "fuzz/run.sh: fuzz_$t found something, see $log and $findings/" >&2
    grep -E "ERROR|finding:|SUMMARY" "$log" | head -5 >&2 || true
  fi
  # Inputs run: the final statistics of one process, the last status line in fork mode.
  runs="$(grep -E "^stat::number_of_executed_units" "$log" | tail -1 | awk '{print $2}' || true)"
  [ -n "$runs" ] || runs="$(grep -E "^#[0-9]+" "$log" | tail -1 | sed -E 's/^#([0-9]+).*/\1/' || true)"
  echo "fuzz/run.sh: fuzz_$t ran ${runs:-0} inputs in ${seconds}s" >&2
done
exit $status
