#!/bin/sh
# Runs a Windows program of the cross build under Wine; the build's emulator.
#
#   wine-run.sh <wine64> <program.exe> [arguments...]
#
# WINEPREFIX names the Wine prefix (created on first use); Wine's own
# diagnostics are off unless WINEDEBUG says otherwise.
set -e
wine=$1
shift
export WINEDEBUG="${WINEDEBUG:--all}"
if [ -n "${WINEPREFIX:-}" ]; then
  mkdir -p "$WINEPREFIX"
fi

# The first program of a Wine session would start the Wine server and the
# session's background processes itself, and they would inherit its standard
# streams and hold them open until the server quits, stalling whoever waits
# for the end of the program's output (ctest, execute_process).  So start the
# server and boot the session here, detached from those streams, and keep the
# server for a while between programs.  When a server already runs for the
# prefix, starting one only reports so (status 2).  A lock makes programs
# started together wait until the session is up instead of booting it
# themselves; neither the server nor the session keeps the lock's descriptor.
server="$(dirname "$wine")/wineserver"
[ -x "$server" ] || server="$(command -v wineserver || true)"
start_session() {
  if [ -n "$server" ] && "$server" -p30 </dev/null >/dev/null 2>&1 9>&-; then
    "$wine" wineboot </dev/null >/dev/null 2>&1 9>&- || true
  fi
}
lock="${WINEPREFIX:-$HOME/.wine}.wine-run.lock"
if command -v flock >/dev/null 2>&1; then
  (
    flock 9
    start_session
  ) 9>"$lock"
else
  start_session
fi
# Now and then a new Wine process dies while it starts, before any of the
# program has run: it then exits non-zero having printed nothing.  The test
# programs (*_tests.exe, GoogleTest) always print their banner when they do
# run, so for them such a start is tried again, up to five times, with the
# output held in files until the program has ended; any other program may
# end silently with a failure on purpose, and runs once.
case "$1" in
  *_tests.exe) ;;
  *) exec "$wine" "$@" ;;
esac
out=$(mktemp) err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
attempt=1
while :; do
  status=0
  "$wine" "$@" >"$out" 2>"$err" || status=$?
  if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$attempt" -ge 5 ]; then
    break
  fi
  echo "wine-run.sh: $1 ended with status $status before printing anything; starting it again" >&2
  attempt=$((attempt + 1))
  sleep 1
done
cat "$out"
cat "$err" >&2
exit "$status"
