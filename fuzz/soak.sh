#!/usr/bin/env bash
# Long fuzzing soak (not run by CI): every libFuzzer target for a number of
# executions each, one target after another, each on all the workers.
#
#   fuzz/soak.sh [-j WORKERS] [-n] [-t SECONDS] [RUNS] [TARGET...]
#
#   RUNS        executions per target (default 10000000)
#   TARGET      target names; default: every target built, decoders first
#   -j WORKERS  fuzzing processes per target (default: the number of
#               processors)
#   -n          run under `nice`
#   -t SECONDS  time cap per target (default 86400)
#
# Two builds, because ten million executions under ASan do not fit a day on
# one machine (the order-1 decoders build a megabyte of tables per input, and
# ASan's allocator and libFuzzer's comparison tracing make each input cost 5
# to 30 times its plain run):
#   1. volume: preset `fuzz-volume` (-O2, UBSan with array bounds, edge
#      counters without comparison tracing) runs RUNS executions in libFuzzer's
#      fork mode, with fuzz/run.sh's limits: no allocation above 64 MiB, 2 GiB
#      resident, 10 s per input.  The caller buffers of every target sit
#      against a guard page, so an overrun of them faults here too.
#   2. replay: every input of the grown working corpus, the seeds, the
#      regressions and any finding runs once more under the ASan + UBSan build
#      (preset `fuzz`), with the same limits.
# The working corpus (build/fuzz/work/<target>) is the one fuzz/run.sh grows,
# so a soak starts where the last fuzzing left off and leaves its inputs for
# the next.  Findings land in build/fuzz/artifacts/<target>/, logs in
# build/fuzz/logs/soak-<target>.log and soak-<target>-asan.log.  The exit
# status is non-zero when either pass of any target failed.
set -euo pipefail
cd "$(dirname "$0")/.."

workers=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
nice_cmd=()
cap=86400
while [ $# -gt 0 ]; do
  case "$1" in
    -j) [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz/soak.sh: -j needs a positive number" >&2; exit 2; }
        workers="$2"; shift 2 ;;
    -n) nice_cmd=(nice -n 10); shift ;;
    -t) cap="$2"; shift 2 ;;
    *) break ;;
  esac
done
runs=10000000
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then runs="$1"; shift; fi
targets=("$@")

for preset in fuzz-volume fuzz; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$workers"
done
volume=build/fuzz-volume/fuzz
asan=build/fuzz/fuzz
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$volume"/fuzz_*decode* "$volume"/fuzz_*; do
    t=$(basename "$f" | sed 's/^fuzz_//')
    [ -x "$f" ] && [[ ! " ${targets[*]} " =~ " $t " ]] && targets+=("$t")
  done
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz/soak.sh: no fuzz target was built in $volume" >&2; exit 1; }

mkdir -p build/fuzz/logs
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"
limits=(-timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=64)

start=$SECONDS
failed=0
for t in "${targets[@]}"; do
  [ -x "$volume/fuzz_$t" ] && [ -x "$asan/fuzz_$t" ] || { echo "no such fuzz target: $t" >&2; failed=1; continue; }
  work="build/fuzz/work/$t" art="build/fuzz/artifacts/$t/"
  log="build/fuzz/logs/soak-$t.log" alog="build/fuzz/logs/soak-$t-asan.log"
  mkdir -p "$work" "$art"
  dirs=("$work")
  for d in "fuzz/corpus/$t" "fuzz/regressions/$t"; do [ -d "$d" ] && dirs+=("$d"); done

  t0=$SECONDS rc=0
  "${nice_cmd[@]}" "$volume/fuzz_$t" "${dirs[@]}" -fork="$workers" -runs="$runs" \
    -max_total_time="$cap" "${limits[@]}" -artifact_prefix="$art" >"$log" 2>&1 || rc=$?
  secs=$((SECONDS - t0))
  # Fork mode's status lines: "#<executions>: cov: N ft: N corp: N ...".
  line=$(grep -E '^#[0-9]+: cov:' "$log" | tail -1 || true)
  execs=$(sed -E 's/^#([0-9]+):.*/\1/' <<<"$line")
  cov=$(grep -oE 'cov: [0-9]+' <<<"$line" | grep -oE '[0-9]+' || true)
  ft=$(grep -oE 'ft: [0-9]+' <<<"$line" | grep -oE '[0-9]+' || true)

  arc=0
  inputs=$(find "${dirs[@]}" "$art" -type f | wc -l)
  "${nice_cmd[@]}" "$asan/fuzz_$t" "${dirs[@]}" "$art" -runs=0 "${limits[@]}" \
    -artifact_prefix="$art" >"$alog" 2>&1 || arc=$?

  # The replay's coverage is counted like fuzz/run.sh's (one process, the
  # ASan build); fork mode counts the volume build's edges its own way.
  aline=$(grep -E 'INITED cov:' "$alog" | tail -1 || true)
  acov=$(grep -oE 'cov: [0-9]+' <<<"$aline" | grep -oE '[0-9]+' || true)
  aft=$(grep -oE 'ft: [0-9]+' <<<"$aline" | grep -oE '[0-9]+' || true)
  printf '%-22s volume %s execs=%s cov=%s ft=%s (%s s)   asan replay of %s inputs %s cov=%s ft=%s\n' "$t" \
    "$([ "$rc" -eq 0 ] && echo ok || echo "FAILED rc=$rc")" "${execs:-?}" "${cov:-?}" "${ft:-?}" \
    "$secs" "$inputs" "$([ "$arc" -eq 0 ] && echo ok || echo "FAILED rc=$arc")" "${acov:-?}" "${aft:-?}"
  if [ "$rc" -ne 0 ] || [ "$arc" -ne 0 ]; then
    failed=1
    [ "$rc" -ne 0 ] && { echo "---- $log (tail)"; tail -n 40 "$log"; }
    [ "$arc" -ne 0 ] && { echo "---- $alog (tail)"; tail -n 40 "$alog"; }
  fi
done
echo "soak: $runs executions per target on $workers workers, $((SECONDS - start)) s in all, status $failed"
exit $failed
