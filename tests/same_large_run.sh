#!/usr/bin/env bash
# A whole run of 2*10^7 steps with every value listed (19,999,997 lines) gives the
# same bytes from the Linux and the Windows build, once the Windows output is read
# back as Linux writes it: "\n" for "\r\n", two exponent digits where they
# suffice, and without the command processor's pause prompt at the end. The
# Windows build runs on its threads under wine, the Linux one on its own.
# The Linux build runs under a Windows-1251 locale, as the texts are compared too.
#   same_large_run.sh LINUX_PROGRAM WINDOWS_PROGRAM
set -euo pipefail
source "$(dirname "$0")/test_session.sh"
linux=$1 windows=$2
if ! locale -a | grep -qix 'ru_RU\.cp1251'; then
  echo "locale ru_RU.CP1251 is not installed: the Linux build cannot write Windows-1251"
  exit 77  # skipped
fi
work=$(mktemp -d)
trap 'end_test_session; rm -rf "$work"' EXIT

input='20000000 -1e9 1e9 1 1 0 0.1 0 0 0 1'
echo "$input" | LC_ALL=ru_RU.CP1251 "$linux" >"$work/linux.out"
echo "$input" | wine "$windows" >"$work/windows.out"
pause=$(wine cmd /c pause </dev/null)

tr -d '\r' <"$work/windows.out" | sed -E 's/^(-?[0-9.]+e[+-])0([0-9]{2})$/\1\2/' >"$work/windows.read"
values=$(($(wc -l <"$work/linux.out") - 6))
if ! { cat "$work/linux.out" && printf '%s' "$pause"; } | cmp - "$work/windows.read"; then
  echo "N = 2*10^7: the builds wrote other bytes"
  exit 1
fi
((values == 19999997)) || { echo "N = 2*10^7: $values values listed, not 19,999,997"; exit 1; }
echo "N = 2*10^7: $values values, the same bytes from both builds"
