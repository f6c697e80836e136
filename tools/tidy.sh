#!/usr/bin/env bash
# Runs clang-tidy with the checks of .clang-tidy over every source file of src/
# and fails on any finding. Linux sources take the commands of build/default;
# the Windows host takes those of build/windows, read by clang for the MinGW
# target with the cross compiler's own header directories.
#   tools/tidy.sh        after `cmake --preset default` (and `cmake --preset windows`)
set -euo pipefail
cd "$(dirname "$0")/.."
tidy=${CLANG_TIDY:-clang-tidy}
jobs=$(nproc)

quiet() { grep -v -E '^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$' >&2 || true; }

status=0
find src -name '*.cpp' ! -name 'windows_*' -print0 |
  xargs -0 -P "$jobs" -n 1 "$tidy" -p build/default --quiet 2> >(quiet) || status=1

if [[ -f build/windows/compile_commands.json ]]; then
  cross=i686-w64-mingw32
  extra=(--extra-arg-before=--target=$cross)
  # The cross compiler's C++ library and Windows headers; clang brings its own intrinsics.
  while read -r dir; do
    extra+=(--extra-arg=-isystem"$dir")
  done < <(echo | $cross-g++-posix -x c++ -E -v - 2>&1 |
    sed -n '/^#include <...> search starts here:/,/^End of search list\./{//!p}' | sed 's/^ *//' |
    grep -E '/c\+\+|/'$cross'/include$')
  find src -name 'windows_*.cpp' -print0 |
    xargs -0 -P "$jobs" -n 1 "$tidy" -p build/windows --quiet "${extra[@]}" 2> >(quiet) || status=1
else
  echo "tidy: no build/windows: the Windows sources were not checked" >&2
  status=1
fi

((status == 0)) && echo "clang-tidy: no finding in src/"
exit "$status"
