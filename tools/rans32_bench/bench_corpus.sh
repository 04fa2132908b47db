#!/usr/bin/env bash
# Benchmark aid (not a test): rans32_bench -t on every corpus file, both
# orders, the AVX2 build and the scalar build side by side, best of 3 runs.
#
#   tools/rans32_bench/bench_corpus.sh [BUILD_DIR] [CORPUS_DIR]
#
# BUILD_DIR defaults to build/release, CORPUS_DIR to ../shared/corpus.  Prints
# one line per file and order: MB/s of encode and decode for each build and
# the output size (which must be the same for both builds).
set -euo pipefail
build=${1:-build/release}
corpus=${2:-../shared/corpus}
bin=$build/tools/rans32_bench

best() {  # program order file -> "enc dec out_bytes"
  local be=0 bd=0 out="" line
  for _ in 1 2 3; do
    line=$(nice "$1" -t -o "$2" "$3" 2>&1 | tail -1)
    read -r e _ _ d _ _ _ _ _ out _ <<<"$line"
    be=$(awk -v a="$e" -v b="$be" 'BEGIN{print (a>b)?a:b}')
    bd=$(awk -v a="$d" -v b="$bd" 'BEGIN{print (a>b)?a:b}')
  done
  echo "$be $bd $out"
}

printf "%-46s %9s %2s %9s %9s %9s %9s %9s\n" file bytes o avx2_enc avx2_dec scal_enc scal_dec out_bytes
for f in "$corpus"/orig/* "$corpus"/derived/*; do
  case "$f" in *.md|*.py) continue ;; esac
  for o in 0 1; do
    read -r ae ad out < <(best "$bin/rans32_bench" "$o" "$f")
    read -r se sd out2 < <(best "$bin/rans32_bench_scalar" "$o" "$f")
    [ "$out" = "$out2" ] || echo "output sizes differ: $f order $o ($out / $out2)" >&2
    printf "%-46s %9d %2d %9s %9s %9s %9s %9s\n" "$(basename "$f")" "$(stat -c %s "$f")" "$o" \
      "$ae" "$ad" "$se" "$sd" "$out"
  done
done
