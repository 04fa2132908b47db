#!/usr/bin/env bash
# Builds the libFuzzer targets (configure preset `fuzz`: clang, ASan + UBSan)
# and runs each for a given time.
#
#   fuzz/run.sh [-j JOBS] [-n] SECONDS [TARGET...] [-- LIBFUZZER-ARGS...]
#
#   SECONDS  run time of each target
#   TARGET   target names (e.g. rans16_decode); default: every target built
#   -j JOBS  targets run at once, and the build's parallelism (default: the
#            number of processors, `nproc`)
#   -n       run under `nice`
#
# A target starts from its seeds (fuzz/corpus/<t>) and regression inputs
# (fuzz/regressions/<t>) and grows a working corpus in build/fuzz/work/<t>;
# the seed folders are never written.  A finding is saved in
# build/fuzz/artifacts/<t>/ and the log is build/fuzz/logs/<t>.log.
#
# Limits: no single allocation above 64 MiB (the decode targets never let a
# decoder produce more than 128 KiB, so anything larger is unbounded memory),
# 2 GiB resident in all, 10 s per input (a hang).  The exit status is non-zero
# when any target reported a crash, leak, hang, memory overrun or sanitizer
# error, and when no target was built or a named one does not exist; a
# summary line per target gives executions and coverage.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

jobs=$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 1)
nice_cmd=()
while [ $# -gt 0 ]; do
  case "$1" in
    -j) [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "fuzz/run.sh: -j needs a positive number" >&2; exit 2; }
        jobs="$2"; shift 2 ;;
    -n) nice_cmd=(nice -n 10); shift ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { sed -n '5,11p' "$0" >&2; exit 2; }
seconds="$1"; shift
targets=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do targets+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift
extra=("$@")

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"

bin="$root/build/fuzz/fuzz"
if [ ${#targets[@]} -eq 0 ]; then
  for f in "$bin"/fuzz_*; do [ -x "$f" ] && targets+=("$(basename "$f" | sed 's/^fuzz_//')"); done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz/run.sh: no fuzz target was built in $bin" >&2
  exit 1
fi

mkdir -p build/fuzz/logs
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:symbolize=1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}"

run_one() {
  local t="$1"
  local work="build/fuzz/work/$t" art="build/fuzz/artifacts/$t/" log="build/fuzz/logs/$t.log"
  mkdir -p "$work" "$art"
  local seeds=()
  [ -d "fuzz/corpus/$t" ] && seeds+=("fuzz/corpus/$t")
  [ -d "fuzz/regressions/$t" ] && seeds+=("fuzz/regressions/$t")
  "${nice_cmd[@]}" "$bin/fuzz_$t" "$work" "${seeds[@]}" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -malloc_limit_mb=64 \
    -print_final_stats=1 -artifact_prefix="$art" "${extra[@]}" >"$log" 2>&1
}

summary() {
  local t="$1" rc="$2" log="build/fuzz/logs/$1.log"
  local execs cov ft
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1 || true)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
  printf '%-24s %s  execs=%s cov=%s ft=%s  (%s s)\n' "$t" \
    "$([ "$rc" -eq 0 ] && echo ok || echo "FAILED rc=$rc")" "${execs:-?}" "${cov:-?}" "${ft:-?}" "$seconds"
}

declare -A pid_of=()
failed=0
status_of() {  # waits for one target and reports it
  local t="$1" rc=0
  wait "${pid_of[$t]}" || rc=$?
  summary "$t" "$rc"
  if [ "$rc" -ne 0 ]; then
    failed=1
    echo "---- build/fuzz/logs/$t.log (tail)"
    tail -n 40 "build/fuzz/logs/$t.log"
  fi
}

running=()
for t in "${targets[@]}"; do
  [ -x "$bin/fuzz_$t" ] || { echo "no such fuzz target: $t" >&2; failed=1; continue; }
  run_one "$t" &
  pid_of[$t]=$!
  running+=("$t")
  if [ ${#running[@]} -ge "$jobs" ]; then
    status_of "${running[0]}"
    running=("${running[@]:1}")
  fi
done
for t in "${running[@]}"; do status_of "$t"; done
if [ ${#pid_of[@]} -eq 0 ]; then
  echo "fuzz/run.sh: none of the named fuzz targets exists in $bin" >&2
  exit 1
fi
exit "$failed"
