#!/usr/bin/env bash
# The pictures README shows, each made by the program from the problem beside
# its name: written into doc/pictures/, or with --check compared with the ones
# committed there (status 1 when one differs or is missing).
#   tools/pictures.sh [--check] PROGRAM
set -euo pipefail
check=0
if [[ ${1-} == --check ]]; then
  check=1
  shift
fi
program=$(realpath "$1")
cd "$(dirname "$0")/.."

# NAME: the problem's eleven numbers.
pictures=(
  "worked:6 0 6 0 1 0 0 0 1 1 1"
  "ten-million:10000000 -1e9 1e9 1 1 0 0.1 0 0 1 1e-6"
)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for entry in "${pictures[@]}"; do
  name=${entry%%:*} problem=${entry#*:}
  echo "$problem" | timeout 120 "$program" -q --plot="$work/$name.svg" >/dev/null
  if ((check)); then
    if cmp -s "$work/$name.svg" "doc/pictures/$name.svg"; then
      echo "ok: doc/pictures/$name.svg is what the program draws for $problem"
    else
      echo "FAIL: doc/pictures/$name.svg is not what the program draws for $problem" \
        "(tools/pictures.sh $1 makes it anew)"
      status=1
    fi
  else
    cp "$work/$name.svg" "doc/pictures/$name.svg"
    echo "doc/pictures/$name.svg: $problem"
  fi
done
exit "$status"
