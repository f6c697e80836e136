#!/usr/bin/env bash
# Installs what a purpose needs on Debian 12, only what is missing, and makes the
# Russian locales the tests run the program under. Run as root, or as a user who
# may use sudo: only the installing steps are run through it.
#   tools/setup.sh [PURPOSE ...]
# PURPOSE, any of (default: program):
#   program   build and run the program
#   tests     the default build's tests (man and groff render the pages; libc-l10n
#             holds the C library's Russian texts of the system's errors; a test
#             script finds what it started with procps's ps and pgrep; a table
#             is read back by python3's csv module and by gnuplot-nox; the
#             picture is checked against the SVG 1.1 DTD by xmllint, libxml2-utils,
#             with the DTD from w3c-sgml-lib's catalog, and read off a screenshot
#             of headless chromium with the fonts of fonts-dejavu-core)
#   bench     the benchmarks (Google Benchmark, LAPACK; python3 for bench/compare.py)
#   windows   the Windows build and its tests under 32-bit wine
#   packages  the Debian package and the checks of both packages
#   analysis  the sanitizer and fuzz builds (clang), clang-tidy and clang-format
#   all       every one of them: what CI needs
set -euo pipefail

declare -A needs=(
  [program]="cmake ninja-build g++"
  [tests]="cmake ninja-build g++ libgtest-dev locales libc-l10n groff-base man-db procps python3 gnuplot-nox
           chromium libxml2-utils w3c-sgml-lib fonts-dejavu-core"
  [bench]="libbenchmark-dev liblapack-dev python3"
  [windows]="g++-mingw-w64-i686 wine wine32:i386 googletest procps"
  [packages]="dpkg-dev lintian man-db unzip groff-base"
  [analysis]="clang libclang-rt-14-dev clang-tidy clang-format python3"
)
# The locales of the tests, NAME:CHARMAP: Russian UTF-8 and Windows-1251 in the
# archive; those in which a test reads the system's reasons or the character set
# alone each in a folder of its own (--no-archive), since glibc maps the archive
# whole and a larger one would change what the memory-limit tests measure.
locales="ru_RU.UTF-8:UTF-8 ru_RU.CP1251:CP1251"
own_folder_locales="de_DE.UTF-8:UTF-8 de_DE.ISO-8859-1:ISO-8859-1 fr_FR.UTF-8:UTF-8
  pl_PL.UTF-8:UTF-8 ja_JP.SJIS:SHIFT_JIS zh_CN.GB18030:GB18030 ru_RU.KOI8-R:KOI8-R"

purposes=("$@")
((${#purposes[@]})) || purposes=(program)
if [[ ${purposes[*]} == *all* ]]; then
  purposes=(program tests bench windows packages analysis)
fi

as_root() {
  if ((EUID == 0)); then
    "$@"
  elif command -v sudo >/dev/null; then
    sudo "$@"
  else
    echo "setup.sh: not root and no sudo: cannot run $1" >&2
    exit 1
  fi
}

missing=() with_locales=0
for purpose in "${purposes[@]}"; do
  [[ -v needs[$purpose] ]] || { echo "setup.sh: unknown purpose «$purpose»; see the head of $0" >&2; exit 2; }
  for package in ${needs[$purpose]}; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' ||
      [[ " ${missing[*]} " == *" $package "* ]] || missing+=("$package")
  done
  [[ $purpose == tests || $purpose == windows || $purpose == packages ]] && with_locales=1
done

if ((${#missing[@]})); then
  if [[ " ${missing[*]} " == *:i386* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
  fi
  echo "setup.sh: installing ${missing[*]}"
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# locale -a spells a locale's character set in lower case without '-' or '_':
# ru_RU.UTF-8 is ru_RU.utf8.
listed() {
  local set=${1#*.}
  set=${set//-/} set=${set//_/}
  locale -a | grep -qxF "${1%%.*}.${set,,}"
}

if ((with_locales)); then
  for entry in $locales; do
    name=${entry%%:*} charmap=${entry#*:}
    if ! listed "$name"; then
      echo "setup.sh: making the locale $name"
      as_root localedef -i "${name%%.*}" -f "$charmap" "$name"
    fi
  done
  for entry in $own_folder_locales; do
    name=${entry%%:*} charmap=${entry#*:}
    if ! listed "$name"; then
      echo "setup.sh: making the locale $name"
      # Shift JIS redefines two ASCII bytes, which localedef warns of.
      as_root localedef --no-archive --no-warnings=ascii -i "${name%%.*}" -f "$charmap" "$name"
    fi
  done
fi
