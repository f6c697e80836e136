#!/usr/bin/env bash
# Checks what a user receives, not the build tree:
# - the Debian package: its file list and control fields (the description in
#   English), lintian, the hardening of the program against what dpkg-buildflags
#   asks for, the unpacked program on the worked example through a pipe, the
#   documents compressed as Debian wants them, the manual pages in both languages
#   as man finds and renders them, the user's README (its example run) and the
#   copyright file, which names the code of others the program links;
# - the tree `cmake --install` makes from the Linux build, run the same way;
# - the Windows zip: its entries (the files the guide lists), the header and the
#   run of the unpacked progonka.exe under wine, the help that names the guide
#   beside it, and the statement of terms: the copyright file's, with the notices
#   of the code linked into progonka.exe;
# - the Russian manual page and the user's guide against what the program writes.
#   packaging/check.sh [LINUX_BUILD [WINDOWS_BUILD]]   (default build/default, build/windows)
# The packages are the ones the package-linux and package-windows workflows leave
# in those builds. Needs dpkg-dev, lintian, man-db, unzip, wine and the ru_RU.UTF-8
# and ru_RU.CP1251 locales. The program runs under ru_RU.CP1251, where it writes
# the Windows-1251 texts to pipes and files.
set -uo pipefail
cd "$(dirname "$0")/.."
linux_build=${1:-build/default}
windows_build=${2:-build/windows}
version=$(sed -n 's/^project(progonka VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=$linux_build/progonka_${version}_amd64.deb
zip=$windows_build/progonka-$version-win32.zip
guide=Руководство.txt terms=Лицензии.txt
export WINEDEBUG=-all WINEPREFIX=${WINEPREFIX:-$PWD/$windows_build/wineprefix}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
ok() { echo "ok: $*"; }

# The worked example, and one whose value is written with an exponent.
example='6 0 6 0 1 0 0 0 1 1 1'
exponent_example='5 0 5000000 0 1 0 0 0 0 1 2'
prompts=(
  'Введите число узлов: Введите границы отрезка'
  'Введите коэффициенты для получения краевой функции A'
  'Введите угловой коэффициент и начальную ординату первой прямой аппроксимированной функции p(x)'
  'Введите угловой коэффициент и начальную ординату второй прямой аппроксимированной функции q(x)'
  'Введите угловой коэффициент и начальную ординату третьей прямой аппроксимированной функции f(x)'
  'Значения y, удовлетворяющие условию: '
)
printf '%s\n' "${prompts[@]}" 2.5 0.75 | iconv -f UTF-8 -t CP1251 >"$work/example.linux"
printf '%s\n' "${prompts[@]}" 4e+06 | iconv -f UTF-8 -t CP1251 >"$work/exponent.linux"
printf '%s\r\n' "${prompts[@]}" 4e+006 | iconv -f UTF-8 -t CP1251 >"$work/exponent.windows"
printf '%s\r\n' "${prompts[@]}" 2.5 0.75 | iconv -f UTF-8 -t CP1251 >"$work/example.windows"

# runs NAME EXPECTED INPUT PROGRAM...: the program, fed INPUT through a pipe, ends
# with status 0, writes EXPECTED and nothing on standard error.
runs() {
  local name=$1 expected=$2 input=$3
  shift 3
  echo "$input" | LC_ALL=ru_RU.CP1251 "$@" >"$work/out" 2>"$work/err"
  local status=$?
  if ((status != 0)); then
    fail "$name: exit status $status on: $input"
  elif ! cmp -s "$work/out" "$expected"; then
    fail "$name: other output on: $input"
    diff <(iconv -f CP1251 -t UTF-8 "$expected") <(iconv -f CP1251 -t UTF-8 "$work/out") | head -10
  elif [[ -s $work/err ]]; then
    fail "$name: wrote on standard error: $(head -c 300 "$work/err")"
  else
    ok "$name on: $input"
  fi
}

# renders NAME LOCALE PAGE HEADING: man renders the page under LOCALE without a
# warning, within 80 columns, with the section HEADING.
renders() {
  LC_ALL=$2 MANWIDTH=80 man --warnings -l "$3" >"$work/page" 2>"$work/warnings"
  local wide
  wide=$(iconv -f UTF-8 -t UTF-32LE "$work/page" | od -An -v -tu4 -w4 |
    awk '$1 == 10 { if (n > 80) w++; n = 0; next } { n++ } END { print w + 0 }')
  if [[ -s $work/warnings ]]; then
    fail "$1 under $2: man warns:"
    head -20 "$work/warnings"
  elif ((wide)); then
    fail "$1 under $2: $wide lines wider than 80 columns"
  elif ! grep -q "^$4" "$work/page"; then
    fail "$1 under $2: the rendered page has no section $4"
  else
    ok "$1 renders under $2 without a warning, within 80 columns"
  fi
}
# Both languages of the page, as a package or the installed tree holds them.
renders_both() {
  renders "$1 English page" C "$2/man1/progonka.1$3" 'EXIT STATUS'
  renders "$1 English page" C.UTF-8 "$2/man1/progonka.1$3" 'EXIT STATUS'
  renders "$1 Russian page" ru_RU.UTF-8 "$2/ru/man1/progonka.1$3" 'КОД ЗАВЕРШЕНИЯ'
}

# stripped NAME NM FILE: the program carries no symbol table.
stripped() {
  if "$2" "$3" 2>&1 | grep -q 'no symbols'; then ok "$1 is stripped"; else fail "$1 has symbols"; fi
}

# gzipped NAME FILE: compressed as Debian does it, gzip -9n: no file name, no time stamp.
gzipped() {
  local bytes
  read -ra bytes < <(od -An -tu1 -N9 "$2")
  if ((bytes[0] != 31 || bytes[1] != 139)); then
    fail "$1 is not gzip"
  elif ((bytes[3] & 8 || bytes[4] || bytes[5] || bytes[6] || bytes[7] || bytes[8] != 2)); then
    fail "$1 is not gzip -9n: header ${bytes[*]}"
  else
    ok "$1 is gzip -9n"
  fi
}

# The manual and the guide show what the program writes: every line it writes in
# the examples, and the messages for three inputs that the manual quotes.
program_lines() {
  local program=$1 input
  echo "$example" | LC_ALL=ru_RU.CP1251 "$program" | iconv -f CP1251 -t UTF-8
  for input in 0 '6 0 6 0,5' '6 0'; do
    echo "$input" | LC_ALL=ru_RU.CP1251 "$program" 2>&1 >/dev/null | iconv -f CP1251 -t UTF-8
  done
}
# shows NAME TEXT PROGRAM: each line PROGRAM writes is in TEXT. The pages break
# lines too long for them, so runs of white space are compared as one.
shows() {
  local line missing=0
  tr -s ' \r\n' '   ' <"$2" >"$work/text"
  while IFS= read -r line; do
    line=$(tr -s ' ' <<<"${line% }")
    if ! grep -qF -- "$line" "$work/text"; then
      fail "$1 does not show the program's line: $line"
      missing=1
    fi
  done < <(program_lines "$3")
  ((missing)) || ok "$1 shows the program's own lines"
}

# readme_example NAME README PROGRAM: the README's piped example (an indented
# `echo ... | progonka`) ends with the lines the README shows next, indented.
readme_example() {
  local command shown got
  command=$(sed -n 's/^    \(echo [0-9 .]* | progonka\)$/\1/p' "$2")
  shown=$(awk -v c="    $command" '
    $0 == c { state = 1; next }
    state == 1 && NF && !/^    / { state = 2; next }
    state == 2 && /^    / { state = 3 }
    state == 3 && /^    / { print substr($0, 5); next }
    state == 3 && NF { exit }
  ' "$2")
  if [[ -z $command || -z $shown ]]; then
    fail "$1 has no piped example followed by what it writes"
    return
  fi
  got=$(LC_ALL=C.UTF-8 bash -c "${command/%progonka/\"\$0\"}" "$3" </dev/null | tail -n "$(wc -l <<<"$shown")" |
    sed 's/ *$//')
  if [[ $got == "$shown" ]]; then
    ok "$1: $command ends as the README shows"
  else
    fail "$1 shows after '$command': $shown"
    echo "  the program writes: $got"
  fi
}

# le FILE OFFSET SIZE: the little-endian unsigned number stored there.
le() {
  local value=0 shift_by=0 byte
  for byte in $(od -An -tu1 -j "$2" -N "$3" "$1"); do
    value=$((value + (byte << shift_by)))
    shift_by=$((shift_by + 8))
  done
  echo "$value"
}

# A guide that Notepad opens as it is: UTF-8 with a byte-order mark, CR LF line ends.
notepad_text() {
  local lf crlf
  lf=$(tr -cd '\n' <"$2" | wc -c)
  crlf=$(grep -c $'\r$' "$2")
  if [[ $(head -c 3 "$2" | od -An -tx1 | tr -d ' ') != efbbbf ]]; then
    fail "$1 does not begin with a UTF-8 byte-order mark"
  elif ! iconv -f UTF-8 -t UTF-8 "$2" >/dev/null 2>&1; then
    fail "$1 is not UTF-8"
  elif ((lf == 0 || lf != crlf)) || [[ $(tr -cd '\r' <"$2" | wc -c) != "$lf" ]]; then
    fail "$1: $lf line ends, $crlf of them CR LF"
  else
    ok "$1 is UTF-8 with a byte-order mark and CR LF line ends"
  fi
}

echo "== $deb"
if [[ ! -f $deb ]]; then
  fail "no $deb: run cmake --workflow --preset package-linux"
else
  dpkg-deb -c "$deb" | awk '{print $6}' >"$work/deb.list"
  for path in ./usr/bin/progonka ./usr/share/man/man1/progonka.1.gz ./usr/share/man/ru/man1/progonka.1.gz \
    ./usr/share/doc/progonka/copyright ./usr/share/doc/progonka/changelog.gz \
    ./usr/share/doc/progonka/README; do
    grep -qxF "$path" "$work/deb.list" || fail "the package does not hold $path"
  done
  ok "the package holds the program, both manual pages, copyright, changelog and README"
  # The user's README, not the developers' README.md.
  if grep -q 'README\.md' "$work/deb.list"; then
    fail "the package holds the developers' README.md"
  else
    ok "the package holds no README.md"
  fi
  # The guide is for Windows users: it comes in the zip only.
  if grep -q 'Руководство' "$work/deb.list"; then
    fail "the package holds the Windows guide"
  else
    ok "the package holds no Windows guide"
  fi

  declare -A field=([Package]=progonka [Version]=$version [Architecture]=amd64 [Section]=math)
  for name in "${!field[@]}"; do
    value=$(dpkg-deb -f "$deb" "$name")
    [[ $value == "${field[$name]}" ]] || fail "$name is '$value', not '${field[$name]}'"
  done
  dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>= ' || fail "Depends lacks libc6: not computed"
  # In English, as Debian's descriptions are: no Cyrillic; packaging/description as it is.
  if dpkg-deb -f "$deb" Description | LC_ALL=C.UTF-8 grep -qP '\p{Cyrillic}'; then
    fail "the description is not in English: $(dpkg-deb -f "$deb" Description | LC_ALL=C.UTF-8 grep -m1 -P '\p{Cyrillic}')"
  elif [[ $(dpkg-deb -f "$deb" Description | tail -n +2 | tr -d ' \n') != \
    "$(tr -d ' \n' <packaging/description)" ]]; then
    fail "the description is not packaging/description"
  fi
  ok "control fields: $(dpkg-deb -f "$deb" Depends)"

  lintian -I --fail-on error "$deb" >"$work/lintian" 2>&1
  lintian_status=$?
  grep -v 'running with root privileges' "$work/lintian"
  if ((lintian_status != 0)) || grep -q '^E:' "$work/lintian"; then
    fail "lintian reports an error (status $lintian_status)"
  elif grep -q 'hardening' "$work/lintian"; then
    fail "lintian reports a hardening tag"
  else
    ok "lintian -I: no error, no hardening tag, $(grep -c '^[WI]:' "$work/lintian") warnings and notes"
  fi

  # The program is built with what dpkg-buildflags gives a Debian package, but
  # for its choice of optimisation and debugging information.
  for variable in CPPFLAGS CXXFLAGS; do
    for flag in $(dpkg-buildflags --get "$variable"); do
      [[ $flag == -O* || $flag == -g || $flag == -ffile-prefix-map=* ]] && continue
      grep '"command"' "$linux_build/compile_commands.json" | grep -qvF -- " $flag " &&
        fail "a source of the Linux build is compiled without $flag"
    done
  done
  dpkg-deb -x "$deb" "$work/deb"
  program=$work/deb/usr/bin/progonka
  # What the linker flags leave in the program itself, whatever wrote the link command.
  readelf -lW "$program" >"$work/segments"
  readelf -dW "$program" >"$work/dynamic-section"
  for flag in $(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get LDFLAGS); do
    case $flag in
      -Wl,-z,relro) grep -qw GNU_RELRO "$work/segments" || fail "the program is linked without $flag" ;;
      -Wl,-z,now) grep -qE '\(BIND_NOW\)|\(FLAGS_1\).*\<NOW\>' "$work/dynamic-section" ||
        fail "the program is linked without $flag" ;;
      *) fail "no check of the linker flag $flag that dpkg-buildflags gives" ;;
    esac
  done
  ok "compiled and linked with the hardening of dpkg-buildflags"
  runs "the packaged program" "$work/example.linux" "$example" "$program"
  runs "the packaged program" "$work/exponent.linux" "$exponent_example" "$program"
  stripped "the packaged program" nm "$program"
  nm -D "$program" >"$work/dynamic"
  if ! grep -q ' U __stack_chk_fail' "$work/dynamic"; then
    fail "the packaged program has no stack protector"
  else
    ok "the packaged program calls __stack_chk_fail; fortified (_chk) libc calls: $(grep -v __stack_chk_fail "$work/dynamic" | grep -c '_chk@')"
  fi
  for page in man1 ru/man1; do
    gzipped "the packaged $page/progonka.1.gz" "$work/deb/usr/share/man/$page/progonka.1.gz"
  done
  gzipped "the packaged changelog.gz" "$work/deb/usr/share/doc/progonka/changelog.gz"
  # Debian policy 12.3: documents over 4 KiB are compressed; copyright never is.
  while IFS= read -r file; do
    fail "the package holds $file uncompressed"
  done < <(find "$work/deb/usr/share/doc" -type f -size +4k ! -name '*.gz' ! -name copyright)
  ok "no document over 4 KiB is uncompressed"
  # The README for users and the statement of terms are packaging's own; the
  # README's example writes what it shows; copyright names the code linked in.
  doc=$work/deb/usr/share/doc/progonka
  cmp -s "$doc/README" packaging/README || fail "the packaged README is not packaging/README"
  cmp -s "$doc/copyright" packaging/copyright || fail "the packaged copyright is not packaging/copyright"
  readme_example "the packaged README" "$doc/README" "$program"
  if bash packaging/linked_code.sh "$linux_build/progonka.map" "$doc/copyright" "$program" >"$work/linked"; then
    ok "the packaged copyright: $(sed 's/^ok: //' "$work/linked")"
  else
    fail "the packaged copyright does not name all the code of others the program links:"
    cat "$work/linked"
  fi
  cmp -s <(zcat "$work/deb/usr/share/man/man1/progonka.1.gz") doc/progonka.1 &&
    cmp -s <(zcat "$work/deb/usr/share/man/ru/man1/progonka.1.gz") doc/ru/progonka.1 ||
    fail "the packaged manual pages are not the English doc/progonka.1 and the Russian doc/ru/progonka.1"
  renders_both "the packaged" "$work/deb/usr/share/man" .gz
  shows "the packaged Russian page" "$work/page" "$program"
  # man progonka finds the Russian page under a Russian locale (LANG=ru_RU.UTF-8, as
  # the README says), the default one otherwise.
  for locale in ru_RU.UTF-8:ru/man1 C.UTF-8:man1; do
    found=$(env -u LC_ALL -u LC_MESSAGES LANG=${locale%%:*} MANPATH=$work/deb/usr/share/man man -w progonka 2>&1)
    [[ $found == "$work/deb/usr/share/man/${locale#*:}/progonka.1.gz" ]] ||
      fail "under ${locale%%:*}, man progonka finds: $found"
  done
  ok "man progonka finds the page of the locale's language"
fi

# The packaged program on bad input, and its texts in UTF-8 under a UTF-8 locale.
# Its command line is the binary test's: the package holds that build's program,
# stripped.
if [[ -n ${program:-} ]]; then
  echo "== the packaged program's status and texts"
  echo 0 | "$program" >/dev/null 2>&1
  status=$?
  ((status == 1)) && ok "bad input: status 1" || fail "bad input (N = 0): status $status"
  echo "$example" | LC_ALL=C.UTF-8 "$program" >"$work/out" 2>/dev/null
  grep -qF 'Значения y, удовлетворяющие условию:' "$work/out" &&
    ok "under C.UTF-8 a pipe gets UTF-8" || fail "under C.UTF-8 a pipe does not get UTF-8"
fi

echo "== cmake --install $linux_build"
if ! cmake --install "$linux_build" --prefix "$work/installed" >"$work/install.log" 2>&1; then
  fail "cmake --install failed"
  cat "$work/install.log"
else
  for path in bin/progonka share/man/man1/progonka.1 share/man/ru/man1/progonka.1 share/doc/progonka/README \
    share/doc/progonka/copyright; do
    [[ -f $work/installed/$path ]] || fail "the installed tree lacks $path"
  done
  [[ -e $work/installed/share/doc/progonka/$guide ]] && fail "the installed tree holds the Windows guide"
  [[ -e $work/installed/share/doc/progonka/README.md ]] && fail "the installed tree holds the developers' README.md"
  ok "the installed tree holds the program, both manual pages, README and copyright"
  runs "the installed program" "$work/example.linux" "$example" "$work/installed/bin/progonka"
  renders_both "the installed" "$work/installed/share/man" ""
fi

echo "== $zip"
if [[ ! -f $zip ]]; then
  fail "no $zip: run cmake --workflow --preset package-windows"
else
  folder=progonka-$version-win32
  entries=$(unzip -Z1 "$zip" | sort | tr '\n' ' ')
  expected_entries=$(printf '%s\n' "$folder/progonka.exe" "$folder/$guide" "$folder/$terms" | sort | tr '\n' ' ')
  if [[ $entries == "$expected_entries" ]]; then
    ok "the zip holds $entries"
  else
    fail "the zip holds $entries, not $expected_entries"
  fi
  # Windows takes an entry's name for UTF-8 only when the entry says so (bit 11 of
  # its flags); otherwise the Cyrillic name would show in the OEM code page.
  size=$(stat -c %s "$zip")
  end=$((size - 22)) # the end record; the archive has no comment
  if [[ $(le "$zip" "$end" 4) != $((0x06054b50)) ]]; then
    fail "the zip's end record is not where it should be"
  else
    entry=$(le "$zip" $((end + 16)) 4)
    for ((i = 0; i < $(le "$zip" $((end + 10)) 2); i++)); do
      name_length=$(le "$zip" $((entry + 28)) 2)
      name=$(tail -c +$((entry + 47)) "$zip" | head -c "$name_length")
      flags=$(le "$zip" $((entry + 8)) 2)
      if LC_ALL=C grep -q '[^ -~]' <<<"$name" && ((!(flags & 0x800))); then
        fail "the zip does not mark the name $name as UTF-8"
      fi
      entry=$((entry + 46 + name_length + $(le "$zip" $((entry + 30)) 2) + $(le "$zip" $((entry + 32)) 2)))
    done
    ok "the zip marks its Cyrillic names as UTF-8"
  fi

  unzip -q "$zip" -d "$work/zip"
  exe=$work/zip/$folder/progonka.exe
  # On a pipe, the command processor's pause writes its prompt at the end.
  # Under the locale the program runs in: wine's command processor speaks its language.
  LC_ALL=ru_RU.CP1251 sh cmake/wine-run.sh cmd /c pause </dev/null >"$work/pause" 2>/dev/null
  cat "$work/pause" >>"$work/example.windows"
  cat "$work/pause" >>"$work/exponent.windows"
  runs "the unzipped progonka.exe" "$work/example.windows" "$example" sh cmake/wine-run.sh "$exe"
  runs "the unzipped progonka.exe" "$work/exponent.windows" "$exponent_example" sh cmake/wine-run.sh "$exe"
  stripped "the unzipped progonka.exe" i686-w64-mingw32-nm "$exe"
  # GetTickCount64 is Vista's: the header names Windows 6.0 as the oldest.
  i686-w64-mingw32-objdump -p "$exe" >"$work/pe"
  if grep -q 'GetTickCount64' "$work/pe" &&
    [[ $(grep -cxE 'Major(OSystem|Subsystem)Version.6|Minor(OSystem|Subsystem)Version.0' "$work/pe") == 4 ]]; then
    ok "the unzipped progonka.exe imports GetTickCount64 and asks for Windows 6.0 (Vista)"
  else
    fail "the unzipped progonka.exe does not say it needs Windows 6.0: $(grep -E 'Version|GetTickCount' "$work/pe" | tr -s '\t\n' '  ')"
  fi
  # Windows' own DLLs only: none of the compiler's (libstdc++-6.dll, libgcc_s_*.dll,
  # libwinpthread-1.dll), as the guide says.
  if grep -qi 'DLL Name: lib' "$work/pe"; then
    fail "the unzipped progonka.exe needs a DLL of the compiler: $(grep -i 'DLL Name: lib' "$work/pe" | tr -s '\t\n' '  ')"
  else
    ok "the unzipped progonka.exe needs only $(sed -n 's/.*DLL Name: //p' "$work/pe" | tr '\n' ' ')"
  fi
  notepad_text "the unzipped guide" "$work/zip/$folder/$guide"
  shows "the unzipped guide" "$work/zip/$folder/$guide" "${program:-$linux_build/progonka}"
  grep -qF 'progonka.exe < задача.txt > ответ.txt' "$work/zip/$folder/$guide" && grep -q 'Vista' "$work/zip/$folder/$guide" ||
    fail "the unzipped guide lacks its Windows section"
  # The guide's ФАЙЛЫ are the zip's files, and the help names the guide beside the program.
  listed=$(tr -d '\r' <"$work/zip/$folder/$guide" | awk '/^ФАЙЛЫ$/ { on = 1; next } on && /^[^ ]/ { exit }
    on && /^       [^ ]+$/ { print substr($0, 8) }' | sort | tr '\n' ' ')
  [[ $listed == "$(unzip -Z1 "$zip" | sed 's|.*/||' | sort | tr '\n' ' ')" ]] &&
    ok "the guide's ФАЙЛЫ are the zip's files: $listed" || fail "the guide's ФАЙЛЫ list $listed, the zip holds $entries"
  named=$(sh cmake/wine-run.sh "$exe" --help </dev/null 2>/dev/null | iconv -f CP1251 -t UTF-8 | tr -d '\r' |
    sed -n 's/.*файл \([^ ]*\) рядом с progonka\.exe.*/\1/p')
  [[ -n $named && -f $work/zip/$folder/$named ]] && ok "--help names $named, beside progonka.exe" ||
    fail "--help of the unzipped progonka.exe names no file beside it: '$named'"
  # The statement of terms: the copyright file's, then the notices of the code
  # linked into progonka.exe, as Notepad opens them.
  notepad_text "the unzipped $terms" "$work/zip/$folder/$terms"
  sed '1s/^\xEF\xBB\xBF//' "$work/zip/$folder/$terms" | tr -d '\r' >"$work/terms"
  statement=$(sed '/^Code of others in \/usr\/bin\/progonka$/,$d' packaging/copyright)
  if [[ $statement == "$(cat packaging/copyright)" ]]; then
    fail "packaging/copyright has no section on the code of others in /usr/bin/progonka"
  elif [[ $(head -n "$(wc -l <<<"$statement")" "$work/terms") != "$statement" ]]; then
    fail "the unzipped $terms does not begin with the statement of terms of packaging/copyright"
  elif ! grep -qF "$(head -1 packaging/windows-notices)" "$work/terms" ||
    [[ $(tail -n "$(wc -l <packaging/windows-notices)" "$work/terms") != "$(cat packaging/windows-notices)" ]]; then
    fail "the unzipped $terms does not end with packaging/windows-notices"
  elif bash packaging/linked_code.sh "$windows_build/progonka.map" "$work/terms" >"$work/linked"; then
    ok "the unzipped $terms: the statement of terms of the .deb; $(sed 's/^ok: //' "$work/linked")"
  else
    fail "the unzipped $terms does not name all the code linked into progonka.exe:"
    cat "$work/linked"
  fi
fi

if ((failures)); then
  echo "packaging/check.sh: $failures failed"
  exit 1
fi
echo "packaging/check.sh: all passed"
