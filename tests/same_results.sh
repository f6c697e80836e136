#!/usr/bin/env bash
# Feeds each input of a table to the Linux and the Windows build of the program
# and requires the same exit status and the same bytes on both streams, once the
# Windows output is read back as Linux writes it: "\n" for "\r\n", two exponent
# digits where they suffice, and without the command processor's pause prompt.
# The Linux build runs under a Windows-1251 locale, where it writes the texts as
# the Windows-1251 bytes the Windows build writes to a file or a pipe. A line
# that begins with "@file " is an input that each reads from a file named as
# its operand, with nothing on standard input; one that begins with
# "@with OPTIONS: " is an input that each reads with those options (split at
# spaces) before it.
#   same_results.sh LINUX_PROGRAM WINDOWS_PROGRAM CASES   (wine runs the second)
set -uo pipefail
source "$(dirname "$0")/test_session.sh"
linux=$(realpath "$1") windows=$(realpath "$2") cases=$3  # absolute: the runs are in a folder of their own
if ! locale -a | grep -qix 'ru_RU\.cp1251'; then
  echo "locale ru_RU.CP1251 is not installed: the Linux build cannot write Windows-1251"
  exit 77  # skipped
fi
work=$(mktemp -d)
trap 'end_test_session; rm -rf "$work"' EXIT

pause=$(wine cmd /c pause </dev/null)

# Windows output as Linux writes it (in files and sed: large outputs too).
pause_file=$work/pause
printf '%s' "$pause" >"$pause_file"
as_linux() {
  local size pause_size
  tr -d '\r' <"$1" >"$1.lf"
  size=$(stat -c %s "$1.lf") pause_size=$(stat -c %s "$pause_file")
  if ((pause_size > 0 && size >= pause_size)) && tail -c "$pause_size" "$1.lf" | cmp -s - "$pause_file"; then
    truncate -s $((size - pause_size)) "$1.lf"
  fi
  # A number's exponent, a whole line's or a table's field.
  sed -E 's/([0-9.]e[+-])0([0-9]{2})(\t|$)/\1\2\3/g' "$1.lf"
}

failures=0 count=0
while IFS= read -r line; do
  [[ -z $line || $line == \#* ]] && continue
  count=$((count + 1))
  operand=() stdin=$work/in options=()
  if [[ $line == '@with '* ]]; then
    read -ra options <<<"${line%%: *}"
    options=("${options[@]:1}") line=${line#*: }
  fi
  if [[ $line == '@file '* ]]; then
    line=${line#@file } operand=(problem.txt) stdin=/dev/null
  fi
  printf '%b' "$line" >"$work/in"
  cp "$work/in" "$work/problem.txt"
  (cd "$work" && LC_ALL=ru_RU.CP1251 "$linux" "${options[@]}" "${operand[@]}" <"$stdin" >linux.out 2>linux.err)
  linux_status=$?
  (cd "$work" && wine "$windows" "${options[@]}" "${operand[@]}" <"$stdin" >windows.out 2>windows.err)
  windows_status=$?
  as_linux "$work/windows.out" >"$work/windows.out.read"
  as_linux "$work/windows.err" >"$work/windows.err.read"
  if grep -qE 'e[+-][0-9]{2}(\s|$)' "$work/windows.out"; then
    failures=$((failures + 1))
    echo "two exponent digits from Windows on: $line"
  elif [[ $linux_status != "$windows_status" ]] ||
    ! cmp -s "$work/linux.out" "$work/windows.out.read" ||
    ! cmp -s "$work/linux.err" "$work/windows.err.read"; then
    failures=$((failures + 1))
    echo "differ on: ${options[*]} $line (exit $linux_status on Linux, $windows_status on Windows)"
    diff <(iconv -f CP1251 -t UTF-8 "$work/linux.out") \
      <(iconv -f CP1251 -t UTF-8 "$work/windows.out.read") | head -5
    diff <(iconv -f CP1251 -t UTF-8 "$work/linux.err") \
      <(iconv -f CP1251 -t UTF-8 "$work/windows.err.read") | head -5
  fi
done <"$cases"

echo "$count inputs, $failures answered differently"
((count > 0 && failures == 0))
