#!/usr/bin/env bash
# fuzz-coverage.sh [corpus root]: the SDK code each fuzz target's corpus reaches (default
# the committed one, fuzz/corpus), as clang's source-based coverage counts it: llvm-cov's
# report over the SDK's own sources (not the targets, tests or simulated camera), one per
# target, then its TOTAL line. Lines reported as never run: build/fuzz-coverage/<target>.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/bootstrap.sh sanitizers coverage
corpus=$(realpath "${1:-fuzz/corpus}")
build=build/fuzz-coverage
profile="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCAMSDK_SANITIZE=fuzzer-no-link -DCAMSDK_BUILD_TESTS=OFF -DCAMSDK_BUILD_FUZZERS=ON \
  -DCMAKE_C_FLAGS="$profile" -DCMAKE_CXX_FLAGS="$profile" \
  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
cmake --build "$build" -j"${CAMSDK_JOBS:-$(nproc)}" >/dev/null
for fuzzer in "$build"/bin/*_fuzzer; do
  name=$(basename "$fuzzer")
  [ -d "$corpus/$name" ] || continue
  rm -f "$build/$name".prof*
  LLVM_PROFILE_FILE="$build/$name.profraw" "$fuzzer" -runs=0 "$corpus/$name" >/dev/null 2>&1
  llvm-profdata-14 merge -sparse "$build/$name.profraw" -o "$build/$name.profdata"
  sources=$(find core datagroups taglists fileinfo commands transport ptpip -name '*.cpp' -o -name '*.h' | sort)
  llvm-cov-14 show "$fuzzer" -instr-profile="$build/$name.profdata" -show-line-counts-or-regions \
    $sources >"$build/$name.txt"
  echo "== $name ($(find "$corpus/$name" -type f | wc -l) inputs)"
  llvm-cov-14 report "$fuzzer" -instr-profile="$build/$name.profdata" $sources |
    awk 'NR == 1 || $2 > 0'
done
