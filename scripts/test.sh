#!/usr/bin/env bash
# Sets up, builds with warnings as errors and runs the whole test suite.
# It always builds build/ (or $BUILD_DIR) with scripts/setup.sh, which
# installs what is missing, then runs the stages named, or all of them:
#   main  every test of build/ (the fault-injection and bad-document tests
#         and the replay of the fuzz corpora among them), then the main job
#         of scripts/example.sh as a new user builds it (build-example/)
#   asan  every test again under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
#   tsan  the tests that run threads, under ThreadSanitizer (build-tsan/)
#   fuzz  each fuzz target for a fixed number of inputs from seed 1 on a copy
#         of its corpus (fuzz/fixed.sh), with clang (build-fuzz/): the same
#         commit gives the same result every time
#   scripts/test.sh [main] [asan] [tsan] [fuzz]
# The other stages' folders are named after the main one: $BUILD_DIR-asan...
# JOBS (the number of cores) limits the parallel builds, tests and fuzz runs.
# A test that skips fails its stage: scripts/setup.sh installs every tool the
# tests look for, so a skip means that its list lacks one.
set -euo pipefail
cd "$(dirname "$0")/.."
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(main asan tsan fuzz)
for stage in "${stages[@]}"; do
  case "$stage" in
    main|asan|tsan|fuzz) ;;
    *) echo "scripts/test.sh: no stage $stage (main, asan, tsan, fuzz)" >&2; exit 2 ;;
  esac
done
jobs="${JOBS:-$(nproc)}"
export JOBS="$jobs"
build="${BUILD_DIR:-build}"
# The tests that run threads.
# The zorare tool reads, checks and encodes pages on threads of its own.
threaded='^(Threads\.|EncodedImage\.RunLengthPagesKeepTheirOwnCarry|StreamTable\.ManyThreads|InternetStream\.ManyThreads|VersionCheckTest\.FirstCallsFromManyThreads|CliNewKinds\.PagesEncodedTogetherKeepTheirOrderAndSamples)'

BUILD_DIR="$build" scripts/setup.sh -DZORARE_WERROR=ON

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# ctest with the given arguments; fails when a test skipped.
run_ctest() {
  local log
  log="$(mktemp)"
  ctest "$@" --output-on-failure -j"$jobs" | tee "$log"
  if grep -q "(Skipped)" "$log"; then
    echo "scripts/test.sh: tests skipped (see above): a tool they need is missing from scripts/setup.sh" >&2
    rm -f "$log"
    return 1
  fi
  rm -f "$log"
}

for stage in "${stages[@]}"; do
  echo "== test.sh: $stage" >&2
  case "$stage" in
    main)
      run_ctest --test-dir "$build"
      # The README's first command, the main job, in a folder of its own:
      # its Quick unity build and its round trip.
      BUILD_DIR="$build-example" scripts/example.sh >/dev/null
      ;;
    asan)
      BUILD_DIR="$build-asan" scripts/setup.sh -DZORARE_WERROR=ON -DZORARE_SANITIZE=address,undefined
      ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1" \
        run_ctest --test-dir "$build-asan"
      ;;
    tsan)
      # Only what runs threads is built here; the other tests have none.
      cmake -S . -B "$build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORARE_WERROR=ON -DZORARE_SANITIZE=thread >/dev/null
      cmake --build "$build-tsan" -j"$jobs" --target test_threads test_reading_fixtures test_unit_fileio \
        test_unit_fileio_net test_unit_catalogue test_cli_newkinds
      TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
        run_ctest --test-dir "$build-tsan" -R "$threaded"
      ;;
    fuzz)
      export FUZZ_BUILD_DIR="$build-fuzz"
      fuzz/run.sh all 0
      # The targets side by side, as many at a time as there are cores.
      source fuzz/targets.sh
      fuzz_target_names | tr ' ' '\n' | xargs -P "$jobs" -I{} fuzz/fixed.sh {}
      ;;
  esac
done
echo "== test.sh: ${stages[*]} passed" >&2
