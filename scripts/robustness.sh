#!/usr/bin/env bash
# robustness.sh: the suite under AddressSanitizer and UndefinedBehaviorSanitizer (clang),
# the native suite under valgrind memcheck, the thread test under ThreadSanitizer, and
# every fuzz target for a bounded time (FUZZ_SECONDS each, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
# Build and test parallelism: CAMSDK_JOBS, or one job a core.
export CMAKE_BUILD_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)} CTEST_PARALLEL_LEVEL=${CAMSDK_JOBS:-$(nproc)}
scripts/bootstrap.sh native sanitizers

step() { printf '\n== %s\n' "$*"; }

step "AddressSanitizer + UndefinedBehaviorSanitizer: the whole suite"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
ctest --preset sanitize

step "valgrind memcheck: the native suite"
cmake --preset native >/dev/null
cmake --build --preset native
memcheck=(valgrind --quiet --error-exitcode=1 --leak-check=full --show-leak-kinds=all
          --errors-for-leak-kinds=all --track-origins=yes)
for program in camsdk_core_tests camsdk_tests camsdk_demo; do
  echo "-- $program"
  "${memcheck[@]}" "build/native/bin/$program" >"build/native/memcheck-$program.log" 2>&1 ||
    { cat "build/native/memcheck-$program.log"; echo "memcheck: $program failed"; exit 1; }
  tail -n 1 "build/native/memcheck-$program.log"
done
echo "memcheck: no error, no leak"

step "ThreadSanitizer: eight threads, each with its own session and camera"
cmake --preset tsan >/dev/null
cmake --build --preset tsan --target camsdk_tests
build/tsan/bin/camsdk_tests --gtest_filter='Threads.*'

step "libFuzzer: every target for ${FUZZ_SECONDS:=60} s from the committed seeds"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for fuzzer in build/fuzz/bin/*_fuzzer; do
  name=$(basename "$fuzzer")
  work=build/fuzz/corpus/$name
  mkdir -p "$work"
  echo "-- $name"
  "$fuzzer" -max_total_time="$FUZZ_SECONDS" -print_final_stats=1 "$work" "fuzz/corpus/$name" \
    >"build/fuzz/$name.log" 2>&1 || { tail -n 60 "build/fuzz/$name.log"; echo "fuzz: $name found a fault"; exit 1; }
  grep -E '^(#[0-9]+.*DONE|stat::number_of_executed_units)' "build/fuzz/$name.log" | tail -n 2
done
echo "fuzz: no finding"
