#!/usr/bin/env bash
# fuzz-coverage.sh [--write | --check] [corpus root]: the code each fuzz target's corpus
# reaches (default the committed one, fuzz/corpus, with a target's <target>_large inputs
# beside it), as clang's source-based coverage counts it, over every folder a target
# links (core/ and wire/ too, the parts' folders, sim/ for the simulated camera's
# targets and examples/ for the demo's; never the targets or tests themselves). Each input runs once, so the numbers
# depend only on the corpus and the code. Prints one table row per target:
#   its own code      every file outside core/ and wire/ that the corpus runs a line of:
#                     lines and branches reached, of all
#   everything linked the totals over all those folders' files that the target links
#                     (what a target does not use counts as missed)
# --write puts the table into docs/robustness.md (between its fuzz-coverage markers);
# --check fails when the table there differs from what the corpus reaches now. The lines
# never run: build/fuzz-coverage/<target>.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
mode=print
case ${1:-} in --write | --check) mode=${1#--}; shift ;; esac
scripts/bootstrap.sh sanitizers coverage usb  # usb: the USB reader is built where libusb is
corpus=$(realpath "${1:-fuzz/corpus}")
doc=docs/robustness.md
build=build/fuzz-coverage
profile="-fprofile-instr-generate -fcoverage-mapping"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCAMSDK_SANITIZE=fuzzer-no-link -DCAMSDK_BUILD_TESTS=OFF -DCAMSDK_BUILD_FUZZERS=ON \
  -DCMAKE_C_FLAGS="$profile" -DCMAKE_CXX_FLAGS="$profile" \
  -DCMAKE_EXE_LINKER_FLAGS=-fprofile-instr-generate >/dev/null
cmake --build "$build" -j"${CAMSDK_JOBS:-$(nproc)}" --target camsdk_fuzzers >/dev/null
mapfile -t sources < <(find core wire datagroups taglists fileinfo commands transport ptpip ptp usb sim examples \
                         \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null | LC_ALL=C sort)

table() {
  echo '| target | inputs | its own code: lines, branches | everything linked: lines, branches |'
  echo '|---|---|---|---|'
  for fuzzer in "$build"/bin/*_fuzzer; do
    name=$(basename "$fuzzer")
    inputs=()
    for d in "$corpus/$name" "$corpus/${name}_large"; do [ -d "$d" ] && inputs+=("$d"); done
    ((${#inputs[@]})) || { echo "| \`$name\` | 0 | no committed corpus | |"; continue; }
    count=$(find "${inputs[@]}" -type f | wc -l)
    rm -f "$build/$name".prof*
    # An empty scratch corpus first: libFuzzer only reads the others.
    mkdir -p "$build/scratch/$name"
    LLVM_PROFILE_FILE="$build/$name.profraw" "$fuzzer" -runs=0 -rss_limit_mb=2048 \
      "$build/scratch/$name" "${inputs[@]}" >"$build/$name.log" 2>&1
    llvm-profdata-14 merge -sparse "$build/$name.profraw" -o "$build/$name.profdata"
    llvm-cov-14 show "$fuzzer" -instr-profile="$build/$name.profdata" -show-line-counts-or-regions \
      "${sources[@]}" >"$build/$name.txt"
    # The report's columns: file, regions (3), functions (3), lines (3), branches (3).
    llvm-cov-14 report "$fuzzer" -instr-profile="$build/$name.profdata" "${sources[@]}" |
      awk -v name="$name" -v count="$count" -v root="$PWD/" '
        function part(hit, all) { return sprintf("%d/%d", hit, all) }
        function share(hit, all) { return all ? sprintf("%d/%d (%.1f %%)", hit, all, 100 * hit / all) : "0/0" }
        # (A report of one file names it by its whole path: from the top of the tree.)
        index($1, root) == 1 { $1 = substr($1, length(root) + 1) }
        $1 ~ /\.(cpp|h)$/ && $1 !~ /^(core|wire)\// && $8 > $9 {
          own = own (own ? "; " : "") sprintf("`%s` %s, %s", $1, part($8 - $9, $8), part($11 - $12, $11))
        }
        $1 == "TOTAL" { total = share($8 - $9, $8) ", " share($11 - $12, $11) }
        END { printf "| `%s` | %d | %s | %s |\n", name, count, own, total }'
  done
}

current=$(table)
case $mode in
  print) echo "$current" ;;
  write | check)
    begin='<!-- fuzz-coverage: begin (scripts/fuzz-coverage.sh --write) -->'
    end='<!-- fuzz-coverage: end -->'
    grep -qxF "$begin" "$doc" && grep -qxF "$end" "$doc" || { echo "$doc: no fuzz-coverage markers"; exit 1; }
    documented=$(awk -v b="$begin" -v e="$end" '$0 == e { inside = 0 } inside { print } $0 == b { inside = 1 }' "$doc")
    if [ "$mode" = check ]; then
      if [ "$documented" != "$current" ]; then
        diff <(echo "$documented") <(echo "$current") | cut -c1-300 || true
        echo "fuzz-coverage: $doc's table differs from what the corpus reaches (scripts/fuzz-coverage.sh --write)"
        exit 1
      fi
      echo "fuzz-coverage: $doc's table matches ($(echo "$current" | tail -n +3 | wc -l) targets)"
    else
      table="$current" awk -v b="$begin" -v e="$end" '
        $0 == e { print ENVIRON["table"]; inside = 0 } !inside { print } $0 == b { inside = 1 }' "$doc" >"$doc.new"
      mv "$doc.new" "$doc"
      echo "fuzz-coverage: $doc's table written"
    fi ;;
esac
