#!/usr/bin/env bash
# Checks the user's guide for Windows as a Windows user reads it:
# - the text is what Notepad opens as it is: UTF-8 with a byte-order mark, CR LF
#   line ends, no line wider than 80 columns, no bold or underline; each display
#   shows its lines as doc/ru/windows.1 writes them, and each «см. РАЗДЕЛ» names a
#   section the guide has;
# - it names nothing of the Linux host: none of the strings of
#   doc/check_guide.words;
# - its examples are cmd's: each command follows a prompt C:\…>, starts the
#   program as progonka.exe, and shows what the program writes. Each display's
#   commands run in turn in one folder; a `type FILE` shows the file they work
#   on, which is made from what it shows, and what a display shows after a
#   prompt in bold is typed, given as the command's input (^Z: Ctrl+Z). With
#   the Linux build, under ru_RU.CP1251, where it writes the Windows-1251 bytes
#   of the Windows build but for CR LF and the exponent's digits, bash runs the
#   commands as cmd would (echo %ERRORLEVEL% as echo $?); that build does not
#   pause without a terminal, so the pause's lines are left out. With
#   progonka.exe, wine's cmd runs each display as a batch file, and wine's own
#   text of the pause stands for the one the guide shows;
# - progonka.exe --help names the guide's file, beside the program.
#   doc/check_guide.sh PROGRAM [GUIDE]
# GUIDE is rendered from doc/ru/progonka.1 and doc/ru/windows.1 (cmake/guide.sh)
# when not given. Exits 77 (skipped) when groff or a locale it needs is missing.
set -uo pipefail
source "$(dirname "$0")/../tests/test_session.sh"
# Text in UTF-8 and ranges of letters by their code: the runs set their own locale.
export LC_ALL=C.UTF-8
program=$(realpath "$1") guide=${2:+$(realpath "$2")}
cd "$(dirname "$0")/.."
source=doc/ru/windows.1 words=doc/check_guide.words
pause='Для продолжения нажмите любую клавишу . . .'
work=$(mktemp -d)
trap 'end_test_session; rm -rf "$work"' EXIT

windows=0
[[ $program == *.exe ]] && windows=1
needed=(ru_RU.CP1251)
((windows)) && needed=(ru_RU.UTF-8)
source doc/check_common.sh
needs_locales "${needed[@]}"

if [[ -z $guide ]]; then
  command -v groff >/dev/null || { echo "SKIPPED: groff is not installed (groff-base)"; exit 77; }
  guide=$work/Руководство.txt
  if ! sh cmake/guide.sh doc/ru/progonka.1 "$source" "$guide" 2>"$work/warnings"; then
    fail "cmake/guide.sh fails:"
    cat "$work/warnings"
    exit 1
  elif [[ -s $work/warnings ]]; then
    fail "groff warns on the guide:"
    head -20 "$work/warnings"
  fi
fi
# The guide as text: no byte-order mark, no CR.
sed '1s/^\xEF\xBB\xBF//' "$guide" | tr -d '\r' >"$work/guide"

# --- The text as Notepad opens it.
lf=$(tr -cd '\n' <"$guide" | wc -c)
if [[ $(head -c 3 "$guide" | od -An -tx1 | tr -d ' ') != efbbbf ]]; then
  fail "the guide does not begin with a UTF-8 byte-order mark"
elif ! iconv -f UTF-8 -t UTF-8 "$guide" >/dev/null 2>&1; then
  fail "the guide is not UTF-8"
elif ((lf < 100)) || [[ $(grep -c $'\r$' "$guide") != "$lf" || $(tr -cd '\r' <"$guide" | wc -c) != "$lf" ]]; then
  fail "the guide's $lf line ends are not all CR LF"
elif LC_ALL=C grep -q $'[\b\033]' "$guide"; then
  fail "the guide has bold, underline or colour (backspaces or escapes)"
else
  echo "ok: UTF-8 with a byte-order mark, $lf lines, each ending in CR LF, no bold or underline"
fi
wide=$(iconv -f UTF-8 -t UTF-32LE "$work/guide" | od -An -v -tu4 -w4 |
  awk '$1 == 10 { if (n > 80) w++; n = 0; next } $1 != 65279 { n++ } END { print w + 0 }')
((wide)) && fail "$wide lines of the guide are wider than 80 columns"

# The section headings, and every reference to one.
grep -E '^[[:upper:]][[:upper:] ]+$' "$work/guide" >"$work/headings"
tr -s ' \n' '  ' <"$work/guide" | grep -oE 'см\. [[:upper:]]{2,}( [[:upper:]]{2,})*' | sed 's/^см\. //' |
  sort -u >"$work/references"
while IFS= read -r reference; do
  grep -qxF "$reference" "$work/headings" || fail "the guide refers to a section it lacks: см. $reference"
done <"$work/references"
(($(wc -l <"$work/headings") < 8)) && fail "the guide has only $(wc -l <"$work/headings") sections"

# --- Nothing of the Linux host.
found=0
while IFS= read -r word; do
  [[ -z $word || $word == \#* ]] && continue
  if grep -nF -- "$word" "$work/guide" >"$work/hits"; then
    fail "the guide names '$word', which only Linux has:"
    head -3 "$work/hits"
    found=1
  fi
done <"$words"
((found)) || echo "ok: the guide names none of $(grep -vc '^#' "$words") Linux-only strings of $words"
# The pause's prompt that the examples show is the one the guide says Windows shows.
tr -s ' \n' '  ' <"$work/guide" | grep -qF "«$pause»" || fail "the guide does not say that the pause shows «$pause»"

# --- The examples: from the source, one record a line. "D": a display begins;
# "C": a command after its prompt; "T": a line typed for the last command;
# "O": a line it shows; "..": lines left out; "L": a display's line as the guide
# shows it; "!": a line of a display that is not in cmd's form.
awk '
  function plain(s) {
    gsub(/\\e/, "\001", s); gsub(/\\-/, "-", s); gsub(/\\\(em/, "—", s); gsub(/\\\(dq/, "\"", s)
    gsub(/\\\(aq/, "\047", s); gsub(/\\&/, "", s); gsub(/\\ /, " ", s); gsub(/\\f[BRP]/, "", s)
    if (s ~ /\\/) { print "! an escape this test does not know: " s; s = "" }
    gsub(/\001/, "\\", s)
    return s
  }
  /^\.EX/ { ex = 1; print "D"; next }
  /^\.EE/ { ex = 0; next }
  !ex { next }
  { print "L " plain($0) }
  /^[A-Z]:\\e[^>]*>\\fB.*\\fR$/ { c = $0; sub(/^[^>]*>/, "", c); print "C " plain(c); next }
  /^[A-Z]:/ || /^\$ / || /^# / || /^PS / { print "! not a command after a cmd prompt: " plain($0); next }
  /^\\&\.\.\.$/ { print ".."; next }
  {
    line = $0; shown = ""
    while (match(line, /\\fB[^\\]*\\fR/)) {
      print "T " plain(substr(line, RSTART + 3, RLENGTH - 6))
      shown = shown substr(line, 1, RSTART - 1); line = substr(line, RSTART + RLENGTH)
    }
    print "O " plain(shown line)
  }
' "$source" >"$work/examples"
grep '^!' "$work/examples" | while IFS= read -r line; do echo "FAIL: ${line#! }"; done
failures=$((failures + $(grep -c '^!' "$work/examples")))

# Each display's lines stand in the guide as they are, not refilled; a tab
# (the columns of a table) as groff sets it, up to the next of its stops,
# every 5 columns from the display's indent.
while IFS= read -r line; do
  line=${line#L }
  [[ $line == *$'\t'* ]] && line=$(expand -t 5 <<<"$line")
  line=${line%"${line##*[! ]}"}
  [[ -z $line ]] && continue
  grep -qxF "       $line" "$work/guide" || fail "the guide does not show the display's line as written: $line"
done < <(grep '^L ' "$work/examples")

# flat: runs of white space as one space, none at either end.
flat() { tr -s ' \r\n' '   ' | sed 's/^ //; s/ $//'; }
# The command lines of a display, as cmd or bash runs them; the files they work on.
if ((windows)); then
  mkdir "$work/run"
  cp "$program" "$work/run/progonka.exe"
  # The build's own prefix, beside the program, unless the caller gives one.
  export WINEDEBUG=${WINEDEBUG:--all} WINEPREFIX=${WINEPREFIX:-$(cd "$(dirname "$program")" && pwd)/wineprefix}
  wine_pause=$(cd "$work/run" && LC_ALL=ru_RU.UTF-8 timeout 120 sh "$OLDPWD/cmake/wine-run.sh" cmd /c pause </dev/null 2>/dev/null |
    iconv -f CP1251 -t UTF-8 | flat)
  [[ -n $wine_pause ]] || fail "wine's cmd /c pause writes nothing"
else
  mkdir "$work/run"
fi
displays=0 commands=0 differ=0
run_display() {
  local script=$1 expected=$2 got n
  displays=$((displays + 1))
  for n in $(grep -o '@[0-9]*@' "$script" | tr -d @); do
    if [[ -e $work/run/typed$n.txt ]]; then
      sed -i "s/@$n@/< typed$n.txt/" "$script"
    else
      sed -i "s/ @$n@//" "$script"
    fi
  done
  if ((windows)); then
    { printf '@echo off\r\n'; sed 's/$/\r/' "$script"; } | iconv -f UTF-8 -t CP866 >"$work/run/display.bat" ||
      { fail "display $displays cannot be written in code page 866"; return; }
    got=$(cd "$work/run" && LC_ALL=ru_RU.UTF-8 timeout 120 sh "$OLDPWD/cmake/wine-run.sh" cmd /c display.bat </dev/null 2>&1 |
      iconv -f CP1251 -t UTF-8 | flat)
    got=${got//"$wine_pause"/"$pause"}
  else
    got=$(cd "$work/run" && LC_ALL=ru_RU.CP1251 P=$program timeout 60 bash "$script" </dev/null 2>&1 |
      iconv -f CP1251 -t UTF-8 | sed -E 's/^(-?[0-9.]+e[+-])([0-9]{2})$/\10\2/' | flat)
  fi
  # The shown lines as a pattern: each left-out stretch stands for any lines.
  local pattern
  pattern=$(flat <"$expected" | sed 's/[][*?\\()|!@+^$]/\\&/g; s/\x01/*/g')
  # shellcheck disable=SC2053 # the pattern is meant to match
  if [[ $got != $pattern ]]; then
    fail "display $displays shows: $(flat <"$expected" | tr '\001' '~')"
    echo "  the program writes: $got"
    differ=$((differ + 1))
  fi
}

script=
while IFS= read -r record; do
  kind=${record%% *} text=${record#* }
  case $kind in
    D | E)
      [[ -n $script && -s $script ]] && run_display "$script" "$expected"
      script=$work/display$((displays + 1)).cmd expected=$work/display$((displays + 1)).shown
      : >"$script"
      : >"$expected"
      fixture= typed=
      ;;
    C)
      commands=$((commands + 1)) fixture= typed=
      if [[ $text =~ ^type\ (.+)$ ]]; then
        fixture=$work/run/${BASH_REMATCH[1]}
        : >"$fixture"
        continue
      fi
      if [[ $text == 'echo %ERRORLEVEL%' ]]; then
        ((windows)) && echo "$text" >>"$script" || echo 'echo $status' >>"$script"
        continue
      fi
      if [[ ! $text =~ (^|\|\ )progonka\.exe( |$) ]] || [[ $(grep -o 'progonka' <<<"$text" | wc -l) != \
        $(grep -o 'progonka\.exe' <<<"$text" | wc -l) ]]; then
        fail "a command that does not start the program as progonka.exe: $text"
        continue
      fi
      # Input typed after the command, if any, comes from a file of its own.
      typed=$work/run/typed$commands.txt
      if ((windows)); then
        echo "$text @$commands@" >>"$script"
      else
        echo "${text//progonka.exe/\"\$P\"} @$commands@; status=\$?" >>"$script"
      fi
      ;;
    T)
      if [[ -z $typed ]]; then
        fail "typed text after no command: $text"
      elif [[ $text == '^Z' ]]; then
        # Windows reads no further; the Linux build reads to the end of the input.
        if ((windows)); then printf '\032\r\n' >>"$typed"; else : >>"$typed"; fi
        typed=/dev/null
      else
        echo "$text" >>"$typed"
      fi
      ;;
    O)
      if [[ -n $fixture ]]; then
        [[ -n $text ]] && echo "$text" >>"$fixture"
      elif ((windows)) || [[ $text != "$pause" ]]; then
        echo "$text" >>"$expected"
      fi
      ;;
    ..) printf ' \001 \n' >>"$expected" ;;
  esac
done < <(grep -E '^(D|C|T|O|\.\.)( |$)' "$work/examples"; echo E)
if ((displays < 5 || commands < 12)); then
  fail "only $displays displays with $commands commands found in $source"
elif ((differ == 0)); then
  echo "ok: $commands commands in $displays displays, each in cmd's form, run: the guide shows what they write"
fi
# No shell prompt anywhere in the guide's displays.
grep -nE '^ {7}(\$|#|PS) ' "$work/guide" | head -3 | while IFS= read -r line; do
  echo "FAIL: a display of the guide has a prompt that is not cmd's: $line"
done
failures=$((failures + $(grep -cE '^ {7}(\$|#|PS) ' "$work/guide")))

# --- The help names this guide, as the file the zip holds beside the program.
if ((windows)); then
  help=$(cd "$work/run" && timeout 120 sh "$OLDPWD/cmake/wine-run.sh" progonka.exe --help </dev/null 2>&1 |
    iconv -f CP1251 -t UTF-8 | tr -d '\r' | grep . | tail -1)
  name=$(basename "$guide")
  # What the guide says the help ends with.
  said=$(tr -s ' \n' '  ' <"$work/guide" | grep -oP 'Справка кончается указанием на это руководство, \K.*?progonka\.exe')
  if [[ $said != *" $name "*progonka.exe* ]]; then
    fail "the guide does not say that the help names $name beside progonka.exe: '$said'"
  elif [[ $help != *"$said"* ]]; then
    fail "progonka.exe --help ends: '$help', not naming the guide as the guide says: '$said'"
  elif ! grep -qxF "       $name" "$work/guide"; then
    fail "the guide's ФАЙЛЫ do not list $name, which the help names"
  else
    echo "ok: --help ends '$help'"
  fi
fi

if ((failures)); then
  echo "doc/check_guide.sh: $failures failed"
  exit 1
fi
echo "doc/check_guide.sh: all passed"
