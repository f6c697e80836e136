#!/usr/bin/env bash
# Draws the pictures of a table of problems with the Linux and the Windows build
# of the program and requires the same bytes in each pair of files: the picture
# writes its numbers by its own code, never by the host's. Unlike the listing, no
# reading back: no line ends, exponents or character set differ.
#   same_pictures.sh LINUX_PROGRAM WINDOWS_PROGRAM   (wine runs the second)
set -uo pipefail
source "$(dirname "$0")/test_session.sh"
linux=$(realpath "$1") windows=$(realpath "$2")
work=$(mktemp -d)
trap 'end_test_session; rm -rf "$work"' EXIT

# The problems of the pictures the browser test reads, and one with -a -t.
problems=(
  "6 0 6 0 1 0 0 0 1 1 1"
  "1000000 -1 1 1 1 0.01 0.5 0.3 0.1 0.7 0.9"
  "40 0 1 0 1 0 0 0 0 10 0"
  "13 5 -5 1 .25 0 0 1e-310 2e50 0.1 3"
  "1000 0 1 0 1 0 300 0 -690000 0 1"
  "16 5 -5 1 .25 0 0 1e-310 2e50 0.1 3"
  "3 0 1 0 1 0 0 0 0 1 0"
  "10 2 2 0 1 0 0 0 0 1 0"
  "30 -1e308 1e308 1e308 1e308 2 1e308 3 -1e308 0.5 1e-320"
  "10 -1e-5 1e-5 1 1 0 0 0 0.1 0 1e-9"
  "10000000 -1e9 1e9 1 1 0 0.1 0 0 1 1e-6"
)
failures=0
# Cyrillic names, as users give them: wine hands them to the program's wide
# command line from UTF-8.
export LC_ALL=C.UTF-8
linux_name=рисунок-linux.svg windows_name=рисунок-windows.svg
for problem in "${problems[@]}"; do
  # Relative names: on Windows an argument that begins with "/" is an option.
  (cd "$work" && echo "$problem" | timeout 120 "$linux" -q --plot="$linux_name" >/dev/null)
  linux_status=$?
  (cd "$work" && echo "$problem" | timeout 120 wine "$windows" -q --plot="$windows_name" >/dev/null)
  windows_status=$?
  if ((linux_status != 0 || windows_status != 0)); then
    failures=$((failures + 1))
    echo "exit $linux_status on Linux, $windows_status on Windows: $problem"
  elif ! cmp -s "$work/$linux_name" "$work/$windows_name"; then
    failures=$((failures + 1))
    echo "different pictures: $problem"
    diff "$work/$linux_name" "$work/$windows_name" | head -6
  fi
  rm -f "$work/$linux_name" "$work/$windows_name"
done
echo "${#problems[@]} pictures, $failures different"
((failures == 0))
