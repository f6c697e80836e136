#!/usr/bin/env bash
# Checks that the notices of a package name all the code of others that the
# linker put into the program: each object file it took from outside the
# project, a start-up file or a member of a library archive, by the file's or
# the archive's name; and, with PROGRAM given, each shared library the program
# needs at run time (its ELF NEEDED entries).
#   linked_code.sh LINK_MAP NOTICES [PROGRAM]
# LINK_MAP is the linker's map of the program (-Map), NOTICES the text that
# goes into the package with it.
set -uo pipefail
map=$1 notices=$2 program=${3:-}
[[ -s $map ]] || { echo "FAIL: no link map $map"; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The linker's inputs that are not the project's: absolute paths.
{
  sed -n '/^Archive member included/,/^Discarded input sections/p' "$map" |
    sed -n 's|^\(/[^(]*\.a\)(.*|\1|p'
  sed -n 's|^LOAD \(/.*\.o\)$|\1|p' "$map"
} | xargs -r -n1 basename | sort -u >"$work/linked"
if [[ -n $program ]]; then
  readelf -dW "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | sort -u >"$work/needed"
else
  : >"$work/needed"
fi

# Members of an archive whose own notice differs from the archive's: the
# member's name as the map gives it, and a line its notice must hold.
declare -A member_notice=(
  [libmingwex_a-getopt.o]="Copyright (c) 2000 The NetBSD Foundation, Inc."
)

failures=0
for member in "${!member_notice[@]}"; do
  if grep -qF -- "$member)" "$map" && ! grep -qF -- "${member_notice[$member]}" "$notices"; then
    echo "FAIL: $notices lacks the notice of $member (${member_notice[$member]}), which is linked into the program"
    failures=$((failures + 1))
  fi
done
while IFS= read -r name; do
  if ! grep -qF -- "$name" "$notices"; then
    echo "FAIL: $notices does not name $name, which is linked into the program"
    failures=$((failures + 1))
  fi
done < <(cat "$work/linked" "$work/needed")
linked=$(tr '\n' ' ' <"$work/linked") needed=$(tr '\n' ' ' <"$work/needed")
if ((failures)); then
  exit 1
elif [[ -z $linked ]]; then
  echo "FAIL: the link map $map names no start-up file or library archive"
  exit 1
fi
echo "ok: $notices names what is linked in: ${linked}${needed:+and what is needed at run time: $needed}"
