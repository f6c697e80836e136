#!/bin/sh
# Writes the statement of terms that the Windows zip holds: that of the Debian
# package's copyright file, all of it before the file's section on the code of
# others in the Linux program, then the notices of the code of others in
# progonka.exe; as Notepad opens it, UTF-8 with a byte-order mark and CR LF
# line ends.
#   terms.sh COPYRIGHT WINDOWS_NOTICES TERMS
set -eu
copyright=$1 notices=$2 terms=$3
section='Code of others in /usr/bin/progonka'
if ! grep -qxF "$section" "$copyright"; then
  echo "terms.sh: $copyright has no section \"$section\"" >&2
  exit 1
fi
{
  printf '\357\273\277'
  { sed "/^$(printf '%s' "$section" | sed 's|/|\\/|g')\$/,\$d" "$copyright"; cat "$notices"; } | sed 's/$/\r/'
} >"$terms.part"
mv "$terms.part" "$terms"
