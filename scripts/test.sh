#!/usr/bin/env bash
# Sets up, builds with warnings as errors and runs the whole test suite.
# It always builds build/ (or $BUILD_DIR) with scripts/setup.sh, which
# installs what is missing, then runs the stages named, or all of them:
#   main  every test of build/ (the fault-injection and bad-document tests
#         and the replay of the fuzz corpora among them)
#   asan  every test again under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)
#   tsan  the tests that run threads, under ThreadSanitizer (build-tsan/)
#   fuzz  each fuzz target for FUZZ_SECONDS (60) on its corpus, with clang (build-fuzz/)
#   scripts/test.sh [main] [asan] [tsan] [fuzz]
# The other stages' folders are named after the main one: $BUILD_DIR-asan...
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
jobs="$(nproc)"
build="${BUILD_DIR:-build}"
# The tests that run threads.
threaded='^(Threads\.|EncodedImage\.RunLengthPagesKeepTheirOwnCarry|StreamTable\.ManyThreads|InternetStream\.ManyThreads|VersionCheckTest\.FirstCallsFromManyThreads)'

BUILD_DIR="$build" scripts/setup.sh -DZORARE_WERROR=ON

export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

for stage in "${stages[@]}"; do
  echo "== test.sh: $stage" >&2
  case "$stage" in
    main)
      ctest --test-dir "$build" --output-on-failure -j"$jobs"
      ;;
    asan)
      BUILD_DIR="$build-asan" scripts/setup.sh -DZORARE_WERROR=ON -DZORARE_SANITIZE=address,undefined
      ASAN_OPTIONS="detect_leaks=1:detect_stack_use_after_return=1" \
        ctest --test-dir "$build-asan" --output-on-failure -j"$jobs"
      ;;
    tsan)
      # Only what runs threads is built here; the other tests have none.
      cmake -S . -B "$build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZORARE_WERROR=ON -DZORARE_SANITIZE=thread >/dev/null
      cmake --build "$build-tsan" -j"$jobs" --target test_threads test_reading_fixtures test_unit_fileio \
        test_unit_fileio_net test_unit_catalogue
      TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
        ctest --test-dir "$build-tsan" --output-on-failure -j"$jobs" -R "$threaded"
      ;;
    fuzz)
      seconds="${FUZZ_SECONDS:-60}"
      export FUZZ_BUILD_DIR="$build-fuzz"
      fuzz/run.sh all 0
      # The targets side by side, as many at a time as there are cores.
      printf '%s\n' read write lzw hex a85 runlength plaintiff |
        FUZZ_NO_BUILD=1 xargs -P "$jobs" -I{} fuzz/run.sh {} "$seconds"
      ;;
  esac
done
echo "== test.sh: ${stages[*]} passed" >&2
