#!/usr/bin/env bash
# Long fuzzing soak (not run by CI): every libFuzzer target for a number of
# executions each rather than a time, with fuzz/run.sh's limits (ASan +
# UBSan build, no allocation above 64 MiB, 2 GiB resident, 10 s per input).
#
#   fuzz/soak.sh [-j JOBS] [-n] [-t SECONDS] [RUNS] [TARGET...]
#
#   RUNS        executions per target (default 10000000)
#   TARGET      target names; default: every target built
#   -j JOBS     targets run at once (default: the number of processors)
#   -n          run under `nice`
#   -t SECONDS  time cap per target (default 86400)
#
# Prints fuzz/run.sh's summary line per target (executions, coverage,
# features); findings land in build/fuzz/artifacts/<target>/.  A target
# stops at RUNS executions or at the time cap, whichever comes first (the
# container targets run a few hundred inputs a second under the sanitizers,
# so ten million of them take hours: give them the cores and the day).
set -euo pipefail
cd "$(dirname "$0")/.."

opts=()
cap=86400
while [ $# -gt 0 ]; do
  case "$1" in
    -j) opts+=(-j "$2"); shift 2 ;;
    -n) opts+=(-n); shift ;;
    -t) cap="$2"; shift 2 ;;
    *) break ;;
  esac
done
runs=10000000
if [[ "${1:-}" =~ ^[0-9]+$ ]]; then runs="$1"; shift; fi

start=$SECONDS
status=0
fuzz/run.sh "${opts[@]}" "$cap" "$@" -- -runs="$runs" || status=$?
echo "soak: $runs executions per target, $((SECONDS - start)) s in all, status $status"
exit $status
