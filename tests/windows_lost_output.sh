#!/usr/bin/env bash
# The Windows build, under wine, with standard output on a full device and with
# it closed: status 1 and one line on standard error, the message with the
# system's reason after it (wine gives its texts in English).
#   windows_lost_output.sh WINDOWS_PROGRAM
set -uo pipefail
source "$(dirname "$0")/test_session.sh"
program=$1
work=$(mktemp -d)
trap 'end_test_session; rm -rf "$work"' EXIT

message=$(printf 'progonka: ошибка записи в стандартный вывод: ' | iconv -f UTF-8 -t CP1251)
failures=0
for lost in full closed; do
  if [[ $lost == full ]]; then
    echo '6 0 6 0 1 0 0 0 1 1 1' | wine "$program" >/dev/full 2>"$work/err"
  else
    echo '6 0 6 0 1 0 0 0 1 1 1' | wine "$program" >&- 2>"$work/err"
  fi
  status=$?
  line=$(tr -d '\r' <"$work/err")
  reason=${line#"$message"}
  if ((status != 1)) || [[ $line == "$reason" || -z $reason ]] ||
    (($(wc -l <"$work/err") != 1)); then
    failures=$((failures + 1))
    echo "output $lost: exit $status, standard error:"
    iconv -f CP1251 -t UTF-8 "$work/err"
  else
    echo "output $lost: exit 1, reason: $(printf '%s' "$reason" | iconv -f CP1251 -t UTF-8)"
  fi
done
((failures == 0))
