#!/usr/bin/env bash
# The picture's file as a user finds it after a run that did not end well:
# a run ended by a signal during a long solve leaves neither the picture nor
# the new file beside it, and an older picture as it was; a picture larger than
# the file size limit (ulimit -f) gets its message and status 1 after the whole
# listing, and leaves no file either.
#   tests/picture_ends.sh PROGRAM
set -uo pipefail
source "$(dirname "$0")/test_session.sh"
program=$(realpath "$1")
work=$(mktemp -d)
trap 'end_test_session; rm -rf "$work"' EXIT
failures=0
ulimit -c 0  # SIGQUIT would leave a core
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

for signal in INT TERM HUP QUIT; do
  before=$failures folder="$work/$signal"
  mkdir "$folder"
  echo old >"$folder/y.svg"
  # A job in the background of a script starts with SIGINT and SIGQUIT ignored:
  # env gives the program their default actions, as at a terminal.
  echo 2147483647 -10 10 1 1 0 0 0 0 1 1 >"$work/problem"
  env --default-signal=INT,QUIT "$program" -q --plot="$folder/y.svg" <"$work/problem" \
    >/dev/null 2>&1 &
  pid=$!
  # The new file is made before the solve, which takes seconds at this N.
  for _ in $(seq 100); do
    compgen -G "$folder/.y.svg.*" >/dev/null && break
    sleep 0.05
  done
  compgen -G "$folder/.y.svg.*" >/dev/null || fail "$signal: no new file beside y.svg during the solve"
  kill -s "$signal" "$pid"
  wait "$pid" 2>/dev/null
  status=$?
  number=$(kill -l "$signal")
  ((status == 128 + number)) || fail "$signal: status $status, not 128 + $number"
  names=$(cd "$folder" && ls -A)
  [[ $names == y.svg && $(<"$folder/y.svg") == old ]] ||
    fail "$signal: the folder holds «$names» after the run, not the old y.svg alone"
  ((failures == before)) && echo "ok: SIG$signal during the solve leaves the old picture alone, no new file"
done

# A file size limit of 1 KiB: the listing of the worked example fits a pipe,
# its picture does not fit the file.
folder="$work/limit"
mkdir "$folder"
listed=$( (ulimit -f 1 && trap '' XFSZ && echo 6 0 6 0 1 0 0 0 1 1 1 |
  LC_ALL=C "$program" -q --plot="$folder/y.svg" 2>"$work/limit.err") | cat)
status=${PIPESTATUS[0]}
((status == 1)) || fail "file size limit: status $status, not 1"
[[ $listed == $'2.5\n0.75' ]] || fail "file size limit: the listing is «$listed»"
grep -q ': File too large$' "$work/limit.err" || fail "file size limit: the message is «$(<"$work/limit.err")»"
[[ -z $(ls -A "$folder") ]] || fail "file size limit: the folder holds «$(ls -A "$folder")»"
((failures == 0)) && echo "ok: a picture beyond the file size limit: its message, status 1, the whole listing, no file"
exit $((failures > 0))
