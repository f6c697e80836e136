#!/usr/bin/env bash
# Checks the manual pages, and the statements at the head of README, as a user
# reads them:
# - the English page (man1) and the Russian one (ru/man1) say the same: the same
#   sections and subsections in the same order (their headings mapped across the
#   languages), the same tagged items in each (options, input values, exit
#   statuses, variables), the same literals set in bold or italics in each
#   section, and the same example commands with the answers they show;
# - man renders each without a warning, within 80 columns at MANWIDTH=80 and
#   within 60 at MANWIDTH=60 (the English page under C and C.UTF-8, the Russian
#   one under ru_RU.UTF-8), each display line as it is written (not filled, no
#   gap stretched), and running text joins the terms of a formula by unbreakable
#   spaces; the Windows guide rendered from the Russian page fits 80 columns;
# - each piped example of the Russian page and of README, run with PROGRAM,
#   writes what is shown after it; each message shown after a "check_pages: run"
#   line is what that command writes on standard error; the questions and the
#   header the Russian page quotes are the program's, to the trailing space; a
#   quote of typed input is cut at the 40 characters the pages say;
# - COMPUTATION of each page: its formulas, evaluated as written in awk's
#   doubles, give the tables it shows and the program's answers to its examples
#   and to problems with every coefficient in use; its table of remainders and
#   its counts hold for the N it covers; its figures of time and memory are
#   those README's Performance section gives.
#   doc/check_pages.sh PROGRAM
# Exits 77 (skipped) when man or a Russian locale it needs is missing.
set -uo pipefail
source "$(dirname "$0")/../tests/test_session.sh"
cd "$(dirname "$0")/.."
program=$1
english=doc/progonka.1 russian=doc/ru/progonka.1 windows=doc/ru/windows.1
work=$(mktemp -d)
trap 'end_test_session; rm -rf "$work"' EXIT

for tool in man groff iconv timeout; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (man-db, groff-base)"; exit 77; }
done
source doc/check_common.sh
needs_locales ru_RU.UTF-8 ru_RU.CP1251
# report OUTPUT: the FAIL lines of an awk check count as failures.
report() {
  printf '%s\n' "$1" | grep -v '^$'
  failures=$((failures + $(printf '%s\n' "$1" | grep -c '^FAIL:')))
}

# run LOCALE COMMAND: the command of a page, its "progonka" the program under
# test, under LOCALE, within 20 seconds, in a folder of its own, where the
# files an example makes stay for the commands after it.
mkdir "$work/run"
run() {
  (cd "$work/run" && LC_ALL=$1 timeout 20 bash -c "${2//progonka/\"\$0\"}" "$program" </dev/null)
}
# The piped output of the Russian page's locale, read back as UTF-8.
run_cp1251() { run ru_RU.CP1251 "$1" | iconv -f CP1251 -t UTF-8; }

# A page's text as a reader sees it, for awk: escapes become their characters.
cat >"$work/plain.awk" <<'AWK'
function plain(s) {
  gsub(/\\f[BRIP]/, "", s); gsub(/\\-/, "-", s); gsub(/\\\(em/, "—", s)
  gsub(/\\\(pc/, "*", s); gsub(/\\\(ha/, "^", s); gsub(/\\\(aq/, "'", s)
  gsub(/\\ /, " ", s); gsub(/\\&/, "", s); gsub(/\\\|/, "", s)
  return s
}
AWK

# outline PAGE: one line an item, in the page's order: "SH heading" and
# "SS heading" in English, "TP tag" for each tagged paragraph, "EX command" for
# each example command (its continuation lines joined), "EX> line" for each line
# an example with `tail`, -q or the exit status shows, and at the end of each
# section "LIT" with the section's bold and italic literals and "NUM" with the
# numbers of its text, sorted. Russian words in file names of examples become
# English, and so does the name of the operand.
outline() {
  awk '
    BEGIN {
      n = split("ИМЯ=NAME;СИНТАКСИС=SYNOPSIS;ОПИСАНИЕ=DESCRIPTION;ВЫЧИСЛЕНИЕ=COMPUTATION;" \
                "ПАРАМЕТРЫ=OPTIONS;ВВОД=INPUT;ВЫВОД=OUTPUT;КОД ЗАВЕРШЕНИЯ=EXIT STATUS;" \
                "ОКРУЖЕНИЕ=ENVIRONMENT;ПРИМЕРЫ=EXAMPLES;ЗАМЕЧАНИЯ=NOTES;СМОТРИТЕ ТАКЖЕ=SEE ALSO;" \
                "Пауза=Pause;Строка хода расчёта=Progress line;Пределы N и памяти=Limits of N and memory", m, ";")
      for (i = 1; i <= n; i++) { split(m[i], kv, "="); english[kv[1]] = kv[2] }
    }
    function english_names(s) {
      gsub(/задача/, "problem", s); gsub(/ответ/, "answer", s); gsub(/ЗАДАЧА/, "PROBLEM", s); gsub(/ФАЙЛ/, "FILE", s)
      return s
    }
    function sorted(list, name,   k, a, i, j, t, s) {
      if (list == "") return
      k = split(substr(list, 2), a, "\034"); s = ""
      for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      for (i = 1; i <= k; i++) s = s " [" a[i] "]"
      print name s
    }
    function heading(s) { gsub(/"/, "", s); return (s in english) ? english[s] : s }
    function literals() { sorted(lits, "LIT"); sorted(nums, "NUM"); lits = ""; nums = "" }
    function command() { if (c != "") print "EX", english_names(c); c = "" }
    /^\.\\"/ { next }
    /^\.S[HS] / { literals(); print substr($0, 2, 2), heading(substr($0, 5)); next }
    /^\.TP/ { tag = 1; next }
    tag { print "TP", english_names($0); tag = 0; next }
    /^\.EX/ { ex = 1; shows = 0; next }
    /^\.EE/ { command(); ex = 0; next }
    ex && /^\$ / { command(); c = $0; gsub(/\\f[BRI]/, "", c); next }
    ex && /^> / && c != "" { l = $0; gsub(/\\f[BRI]/, "", l); c = c " " l; next }
    ex && c != "" { shows = (c ~ /\| *(> )?tail |^\$ echo \$\?| (\\)?-q( |$)/); command() }
    ex && shows { print "EX>", $0 }
    ex { }
    /^\.(B|I|BR|IR|RB|RI) / {
      # The bold or italic argument: the first, or the second after .RB and .RI.
      l = substr($0, index($0, " ") + 1)
      if ($1 ~ /^\.R/) { if (l ~ /^"/) sub(/^"[^"]*" */, "", l); else sub(/^[^ ]* */, "", l) }
      if (l ~ /^"/) { l = substr(l, 2); l = substr(l, 1, index(l, "\"") - 1) } else sub(/ .*/, "", l)
      if (l != "") lits = lits "\034" english_names(l)
    }
    # Numbers of the running text, not those in names such as x1 or a2.
    !/^\./ || /^\.(B|I|BR|IR|RB|RI) / {
      l = $0; gsub(/\\f[BRIP]/, "", l); gsub(/\\\(../, " ", l)
      while (match(l, /(^|[^A-Za-z0-9.\\])[0-9]+(\.[0-9]+)?/)) {
        v = substr(l, RSTART, RLENGTH); sub(/^[^0-9]/, "", v)
        nums = nums "\034" v; l = substr(l, RSTART + RLENGTH)
      }
    }
    END { literals() }
  ' "$1"
}
outline "$english" >"$work/english.outline"
outline "$russian" >"$work/russian.outline"
if ! diff -u "$work/english.outline" "$work/russian.outline" >"$work/outline.diff"; then
  fail "the English and the Russian page differ in their outline (- English, + Russian):"
  cat "$work/outline.diff"
elif ! grep -q '^SH EXIT STATUS' "$work/english.outline" || ! grep -q '^SH COMPUTATION' "$work/english.outline" ||
  [[ $(grep -c '^TP' "$work/english.outline") -lt 15 ]] || ! grep -q '^EX ' "$work/english.outline"; then
  fail "the outline lacks the exit statuses, the computation, the tagged items or the examples"
else
  echo "ok: the pages have the same outline: $(grep -c '^S[HS]' "$work/english.outline") headings," \
    "$(grep -c '^TP' "$work/english.outline") tagged items, $(grep -c '^EX ' "$work/english.outline") example commands"
fi

# narrow NAME TEXT WIDTH: no line of the UTF-8 TEXT is wider than WIDTH characters.
narrow() {
  local wide
  wide=$(iconv -f UTF-8 -t UTF-32LE "$2" | od -An -v -tu4 -w4 |
    awk -v width="$3" '$1 == 10 { if (n > width) w++; n = 0; next } $1 != 13 && $1 != 65279 { n++ } END { print w + 0 }')
  if ((wide)); then
    fail "$1: $wide lines wider than $3 columns"
    return 1
  fi
}
# The lines of a page's displays (.EX to .EE), as written, without requests or comments.
displays() { awk '/^\.EX/ { ex = 1; next } /^\.EE/ { ex = 0 } ex && !/^\./' "$1"; }
# renders NAME LOCALE PAGE WIDTH: man renders it without a warning, within WIDTH
# columns, each display line on a line of its own with its spaces as written
# (a line of the displays rendered alone is a line of the page).
renders() {
  if ! LC_ALL=$2 MANWIDTH=$4 man --warnings -l "$3" >"$work/page" 2>"$work/warnings"; then
    fail "$1 under $2: man fails"
  elif [[ -s $work/warnings ]]; then
    fail "$1 under $2: man warns:"
    head -20 "$work/warnings"
  elif narrow "$1 under $2" "$work/page" "$4"; then
    { printf '.TH DISPLAYS 1\n.SH DISPLAYS\n.nf\n'; displays "$3"; } >"$work/displays.1"
    LC_ALL=$2 MANWIDTH=$4 man -l "$work/displays.1" 2>/dev/null >"$work/displays"
    local broken
    broken=$(awk 'function trim(s) { sub(/^ +/, "", s); sub(/ +$/, "", s); return s }
      NR == FNR { if (FNR > 3) shown[trim($0)] = 1; next }
      FNR == 1 || /^DISPLAYS/ || /DISPLAYS\(1\)/ || trim($0) == "" { next }
      !(trim($0) in shown) { print "  " trim($0) }' "$work/page" "$work/displays")
    if [[ -n $broken ]]; then
      fail "$1 under $2 at $4 columns: display lines not rendered as written:"
      head -10 <<<"$broken"
    else
      echo "ok: $1 renders under $2 without a warning, within $4 columns, its displays as written"
    fi
  fi
}
for width in 80 60; do
  renders "the English page" C "$english" "$width"
  renders "the English page" C.UTF-8 "$english" "$width"
  renders "the Russian page" ru_RU.UTF-8 "$russian" "$width"
done
if ! sh cmake/guide.sh "$russian" "$windows" "$work/guide.txt" 2>"$work/warnings"; then
  fail "cmake/guide.sh fails:"
  cat "$work/warnings"
elif [[ -s $work/warnings ]]; then
  fail "groff warns on the guide:"
  head -20 "$work/warnings"
elif narrow "the guide" "$work/guide.txt" 80 && grep -q 'Vista' "$work/guide.txt" &&
  grep -q 'progonka.exe < задача.txt > ответ.txt' "$work/guide.txt"; then
  echo "ok: the guide renders without a warning, within 80 columns, with its Windows section"
else
  fail "the guide lacks its Windows section"
fi

# Running text (outside displays and comments, but for the NAME line) joins the
# terms of a formula by unbreakable spaces ("h\ =\ 1"), which no line breaks
# and no adjustment stretches.
for page in "$english" "$russian"; do
  loose=$(awk '/^\.SH/ { name = ($0 ~ /^\.SH (NAME|ИМЯ)$/) } /^\.EX/ { ex = 1 } /^\.EE/ { ex = 0; next }
    !ex && !name && !/^\.\\"/ && (/ [=<>+] / || / \\- /) { print "  " FNR ": " $0 }' "$page")
  if [[ -n $loose ]]; then
    fail "$page: formulas in running text with breakable spaces:"
    echo "$loose"
  else
    echo "ok: $page joins the terms of its formulas in running text"
  fi
done

# The Russian page from ОПИСАНИЕ up to ПАРАМЕТРЫ, which the Windows guide takes
# as it is, holds on every host: no shell, host, terminal or locale in it.
hosted=$(sed -n '/^\.SH ОПИСАНИЕ/,/^\.SH ПАРАМЕТРЫ/p' "$russian" | grep -v '^\.\\"' |
  grep -nE '^\$ |\| *tail|[Ll]inux|Windows|[Лл]окал|LC_|[Тт]ерминал|[Кк]онсол|Ctrl|SIG[A-Z]|/dev/|\bman\b|iconv|ПРИМЕРЫ|ЗАМЕЧАНИЯ')
if [[ -n $hosted ]]; then
  fail "$russian: ОПИСАНИЕ and ВЫЧИСЛЕНИЕ name what only one host has:"
  echo "$hosted"
else
  echo "ok: $russian: ОПИСАНИЕ and ВЫЧИСЛЕНИЕ hold on every host"
fi

# Each piped example of the Russian page writes what the page shows after it
# (a command goes on in lines that begin with "> "), and so does each command
# "progonka ..." of a display that first makes a file ("echo ... > FILE") for
# them to read; the page breaks lines that are too long, so runs of spaces and
# line ends are compared as one, tabs as they are.
flat() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
cat >"$work/examples.awk" <<'AWK'
function emit() { if (c != "" && (c ~ /\| progonka( |$)/ || files)) print c "\t" out; c = ""; out = "" }
/^\.\\"/ { next }
/^\.EX/ { ex = 1; files = 0; next }
/^\.EE/ { ex = 0; emit(); next }
ex && /^\$ / {
  emit(); l = plain($0); sub(/^\$ /, "", l)
  if (l ~ /^echo [^|]*> [^ |]+$/) files = 1
  if (l ~ /^echo / || (files && l ~ /^progonka /)) c = l
  next
}
ex && /^> / && c != "" && out == "" { l = plain($0); sub(/^> /, "", l); c = c " " l; next }
ex && c != "" { out = out " " plain($0) }
AWK
awk -f "$work/plain.awk" -f "$work/examples.awk" "$russian" >"$work/examples"
examples=0
while IFS=$'\t' read -r command shown; do
  examples=$((examples + 1))
  # Under a Windows-1251 locale the program writes the Windows-1251 texts.
  got=$(run_cp1251 "$command" | flat)
  if [[ $got != "$(flat <<<"$shown")" ]]; then
    fail "the page shows after '$command': $(flat <<<"$shown")"
    echo "  the program writes: $got"
  fi
done <"$work/examples"
if ((examples < 5)); then
  fail "only $examples piped examples found in $russian"
else
  echo "ok: $examples piped examples of the Russian page write what it shows"
fi

# Each message a page shows after a line "check_pages: run COMMAND" is what the
# command writes on standard error: the Russian page's under ru_RU.UTF-8, the
# English page's under C, where "..." stands for the Russian words (and the
# spaces beside it for whatever marks stand there, such as the quotes).
cat >"$work/messages.awk" <<'AWK'
function emit() { if (c != "") print c "\t" m; c = ""; m = "" }
/^\.\\" check_pages: run / { emit(); c = plain(substr($0, 22)); next }
/^\.\\"/ || /^\.EE/ { emit(); next }
c != "" && (/^progonka: / || (m != "" && /^  /)) { l = plain($0); sub(/^ +/, "", l); m = m (m == "" ? "" : " ") l }
AWK
messages=0
for page in "$english" "$russian"; do
  locale=ru_RU.UTF-8
  [[ $page == "$english" ]] && locale=C
  awk -f "$work/plain.awk" -f "$work/messages.awk" "$page" >"$work/messages"
  while IFS=$'\t' read -r command shown; do
    # A sanitizer's runtime cannot start within an address-space limit that the
    # program itself fits in: the memory figures are for the program users run.
    if [[ -n ${CHECK_PAGES_SANITIZED:-} && $command == *ulimit* ]]; then
      echo "skipped under the sanitizers: $command"
      continue
    fi
    messages=$((messages + 1))
    got=$(run "$locale" "$command" 2>&1 >/dev/null | flat)
    if ! awk -v shown="$shown" -v got="$got" 'BEGIN {
      # the pieces between "..." in order, the first at the start, the last at the end
      n = split(shown, piece, / ?\.\.\. ?/); at = 1
      for (i = 1; i <= n; i++) {
        k = index(substr(got, at), piece[i])
        if (k == 0 || (i == 1 && k != 1)) exit 1
        at += k - 1 + length(piece[i])
      }
      exit !(at == length(got) + 1 || piece[n] == "")
    }'; then
      fail "$page shows after '$command': $shown"
      echo "  the program writes: $got"
    fi
  done <"$work/messages"
done
if ((messages < 6)); then
  fail "only $messages messages with their commands found in the pages"
else
  echo "ok: $messages messages shown in the pages are what their commands write"
fi

# The questions and the header the Russian page quotes are those the program
# writes, spaces and all: each is a line of the piped output (the first
# question, which shares its line with the second, taken apart from it).
piped=$(run_cp1251 'echo 6 0 6 0 1 0 0 0 1 1 1 | progonka' | sed '1s/: Введите/: \nВведите/')
quotes=$(awk -f "$work/plain.awk" -f /dev/stdin "$russian" <<'AWK'
!/^\.\\"/ {
  l = plain($0)
  # by index: awk may match bytes, and the bytes of "»" occur in Cyrillic letters
  while ((o = index(l, "«")) && (e = index(substr(l, o), "»"))) {
    q = substr(l, o + length("«"), e - 1 - length("«"))
    if ((q ~ /^Введите / && q !~ /^Введите ещё раз/) || q ~ /^Значения y/) print q
    l = substr(l, o + e - 1 + length("»"))
  }
}
AWK
)
quoted=0
while IFS= read -r quote; do
  quoted=$((quoted + 1))
  if [[ $'\n'$piped$'\n' != *$'\n'"$quote"$'\n'* ]]; then
    fail "the Russian page quotes «$quote», which the program does not write as a line"
  fi
done <<<"$quotes"
if ((quoted < 3)) || ! grep -qF 'условию:\ »' "$russian" || ! grep -q 'ends in a space' "$english"; then
  fail "the pages do not quote the header and the questions with their trailing spaces"
else
  echo "ok: the $quoted questions and headers the Russian page quotes are the program's own"
fi

# A quote of typed input is cut at 40 characters, whatever their bytes: here 40
# Cyrillic letters, 80 bytes of UTF-8.
letters() { printf "%.0s$1" $(seq "$2"); }
got=$(run ru_RU.UTF-8 "echo $(letters я 45) | progonka" 2>&1 >/dev/null)
if [[ $got != "progonka: число узлов: «$(letters я 40)…» — не число" ]]; then
  fail "a value of 45 Cyrillic letters is not quoted by 40 of them: $got"
elif grep -nE '40 (bytes|байт)' "$english" "$russian" "$windows" README.md | grep -v '40 bytes per segment'; then
  fail "the quote's limit is said in bytes"
elif ! grep -q '40 characters' "$english" || ! grep -q '40 символов' "$russian" ||
  ! grep -q '40 символов' "$windows" ||
  ! grep -q '40 characters' README.md; then
  fail "the pages, the guide and README do not say that the quote is cut at 40 characters"
else
  echo "ok: a quote of typed input is cut at 40 characters, as the pages, the guide and README say"
fi

# COMPUTATION: the page's formulas as awk, in a function solve() of the global
# N, x1, ..., c3; its table of remainders as rem_y(r), the value of Y[N-1] for
# N of remainder r, and rem_first[r], rem_step[r], the first node listed (N
# less rem_first) and the step down to the next (-1: none).
cat >"$work/generate.awk" <<'AWK'
function close_loop() { if (open) print "  }"; open = 0 }
/check_pages: formulas/ { block = "formulas"; next }
/check_pages: remainders/ { block = "remainders"; next }
block != "" && /^\.EX/ { ex = 1; next }
ex && /^\.EE/ {
  if (block == "formulas") { close_loop(); print "}" }
  if (block == "remainders") print "  return \"none\"\n}"
  ex = 0; block = ""; next
}
ex && block == "formulas" && !/^\.\\"/ {
  l = plain($0)
  if (!started) { print "function solve() {"; started = 1 }
  body = (l ~ /^    /); sub(/^ +/, "", l)
  if (!body) close_loop()
  if (match(l, /^(for|для) i = /)) {
    split(substr(l, RLENGTH + 1), t, /, /); sub(/:$/, "", t[4])
    step = "((" t[2] ") - (" t[1] "))"
    printf "  for (i = %s; %s > 0 ? i <= %s : i >= %s; i += %s) {\n", t[1], step, t[4], t[4], step
    open = 1
  } else print "  " l
  formulas++
  next
}
ex && block == "remainders" && !/^\.\\"/ {
  n = split(plain($0), f, /  +/)
  if (f[1] !~ /^[0-3]$/) next
  if (!rem) { print "function rem_y(r) {"; rem = 1 }
  print "  if (r == " f[1] ") return " f[2]
  first = -1; step = -1
  if (match(f[3], /N-[0-9]+/)) {
    first = substr(f[3], RSTART + 2, RLENGTH - 2) + 0; rest = substr(f[3], RSTART + RLENGTH)
    if (match(rest, /N-[0-9]+/)) step = substr(rest, RSTART + 2, RLENGTH - 2) - first
  }
  init = init "  rem_first[" f[1] "] = " first "; rem_step[" f[1] "] = " step "\n"
  remainders++
}
END {
  print "function rem_init() {\n" init "}"
  print "function counts() { return " formulas + 0 " \" formulas, \" " remainders + 0 " \" remainders\" }"
}
AWK
# The rest of the checks: load(data) sets the eleven numbers, solve() the tables,
# listing() writes what the program would list, by the filter the pages state.
cat >"$work/harness.awk" <<'AWK'
function load(data,   v) {
  split("", Y); split("", PX); split("", QX); split("", FX); split("", MX); split("", NX)
  split("", CX); split("", DX)
  split(data, v, " ")
  N = v[1] + 0; x1 = v[2] + 0; xn = v[3] + 0; a1 = v[4] + 0; a2 = v[5] + 0
  k1 = v[6] + 0; c1 = v[7] + 0; k2 = v[8] + 0; c2 = v[9] + 0; k3 = v[10] + 0; c3 = v[11] + 0
  solve()
}
function listing(   i, s) {
  s = ""
  for (i = N - 1; i >= 3; i--) if (x1 < Y[i] && Y[i] < xn) s = s (s == "" ? "" : " ") sprintf("%.6g", Y[i])
  return s
}
function at(name, i) {
  if (name == "Y") return Y[i]; if (name == "PX") return PX[i]; if (name == "QX") return QX[i]
  if (name == "FX") return FX[i]; if (name == "MX") return MX[i]; if (name == "NX") return NX[i]
  if (name == "CX") return CX[i]; if (name == "DX") return DX[i]
  if (name == "h") return h; if (name == "A") return A; if (name == "g") return g
  return "no such value"
}
function value(name) {
  if (match(name, /\[[0-9]+\]$/)) return at(substr(name, 1, RSTART - 1), substr(name, RSTART + 1, RLENGTH - 2) + 0)
  return at(name)
}
function check(what, shown, computed) {
  if (shown + 0 != computed) { printf "FAIL: %s: %s shows %s, its formulas give %.17g\n", page, what, shown, computed; bad++ }
  else checked++
}
AWK
# tables: each block of a worked example ("Input:" or "Ввод:" and the eleven
# numbers, then values, a row of indices and rows of tables, then the output)
# holds against the formulas; writes "data<TAB>answer shown" for the program.
cat >"$work/tables.awk" <<'AWK'
/check_pages: tables/ { want = 1; next }
want && /^\.EX/ { ex = 1; next }
ex && /^\.EE/ { ex = 0; want = 0; next }
ex && !/^\.\\"/ {
  l = plain($0); sub(/^ +/, "", l)
  if (l ~ /^(Input|Ввод):/) { sub(/^[^:]*: */, "", l); data = l; load(data); blocks++; next }
  if (l ~ /^(Output|Вывод):/) {
    sub(/^[^:]*: */, "", l)
    if (listing() != l) { print "FAIL: " page ": for " data " the page shows the answer " l ", its formulas give " listing(); bad++ }
    print data "\t" l >> answers
    next
  }
  n = split(l, f, / +/)
  if (f[1] == "i") { for (j = 2; j <= n; j++) index_of[j] = f[j]; next }
  if (l ~ / = /) {
    k = split(l, pair, /, */)
    for (j = 1; j <= k; j++) { split(pair[j], nv, / = /); check(data ": " nv[1], nv[2], value(nv[1])) }
    next
  }
  for (j = 2; j <= n; j++) if (f[j] != "—") check(data ": " f[1] "[" index_of[j] "]", f[j], at(f[1], index_of[j]))
}
END {
  if (blocks < 3 || checked < 40) { print "FAIL: " page ": only " blocks " worked examples with " checked " values found"; bad++ }
  if (!bad) print "ok: " page ": its formulas give the " checked " values of its " blocks " worked examples"
}
AWK
# remainders: for N from 4 to 100 with the data of the example y'' = 0 on
# [0, 10], the formulas give Y[N-1] as the table says, -10 and 10 in turn at
# N-2, N-4, ..., Y[N-1] and -Y[N-1] in turn at N-1, N-3, ..., list the nodes
# the table names, the whole part of N/4 values, each 10 - 10/N, for the
# remainders 1 and 2, and none for 0 and 3; writes "data<TAB>answer" for the
# program.
cat >"$work/remainders.awk" <<'AWK'
BEGIN {
  rem_init()
  for (N0 = 4; N0 <= 100; N0++) {
    data = N0 " 0 10 0 1 0 0 0 0 1 0"; load(data); r = N % 4; h = (xn - x1) / N
    if (Y[N - 1] != rem_y(r)) fails = fails " Y[N-1] at N = " N
    for (k = 1; N - 2 * k >= 3; k++) if (Y[N - 2 * k] != (k % 2 ? -10 : 10)) fails = fails " Y[N-" 2 * k "] at N = " N
    for (k = 1; N - 1 - 2 * k >= 3; k++)
      if (Y[N - 1 - 2 * k] != (k % 2 ? -Y[N - 1] : Y[N - 1])) fails = fails " Y[N-" 2 * k + 1 "] at N = " N
    got = ""; want = ""; count = 0
    for (i = N - 1; i >= 3; i--) if (0 < Y[i] && Y[i] < 10) {
      got = got " " i; count++
      if (Y[i] != 10 - 10 / N) fails = fails " the value of Y[" i "] at N = " N
    }
    if (rem_step[r] > 0) for (i = N - rem_first[r]; i >= 3; i -= rem_step[r]) want = want " " i
    if (got != want) fails = fails " the nodes listed at N = " N ":" got
    if (count != (r == 1 || r == 2 ? int(N / 4) : 0)) fails = fails " the count at N = " N
    print data "\t" listing() >> answers
  }
  if (fails != "") print "FAIL: " page ": its table of remainders does not hold:" fails
  else print "ok: " page ": its table of remainders and the counts by N/4 hold for N from 4 to 100"
}
AWK
for page in "$english" "$russian"; do
  awk -f "$work/plain.awk" -f "$work/generate.awk" "$page" >"$work/page.awk"
  made=$(awk -f "$work/page.awk" -f /dev/stdin <<<'BEGIN { print counts() }')
  if [[ $made != "23 formulas, 4 remainders" ]]; then
    fail "$page: the formulas and the table of remainders not found whole ($made)"
    continue
  fi
  : >"$work/answers"
  report "$(awk -v page="$page" -v answers="$work/answers" -f "$work/plain.awk" -f "$work/page.awk" \
    -f "$work/harness.awk" -f "$work/tables.awk" "$page")"
  report "$(awk -v page="$page" -v answers="$work/answers" -f "$work/page.awk" -f "$work/harness.awk" \
    -f "$work/remainders.awk")"
  # Problems with every coefficient in use, the formulas' answer written as the program's.
  for data in "50 -1 2 0.5 1.5 0.9 0.3 1.01 -0.2 0.97 0.4" "200 0 1 1 1 0 0.1 0 0 0 1" \
    "1000 -10 10 1 1 0 0 0 0 1 1" "7 1 3 2 -1 0.5 2 -0.3 1 1.5 -2" "40 -3 5 1 2 -0.5 0.2 0.1 -0.05 1.1 0.3"; do
    awk -v data="$data" -f "$work/page.awk" -f "$work/harness.awk" -f /dev/stdin \
      <<<'BEGIN { load(data); print data "\t" listing() }' >>"$work/answers"
  done
  answers=0
  while IFS=$'\t' read -r data answer; do
    answers=$((answers + 1))
    got=$(run C "echo $data | progonka" | tail -n +7 | flat)
    [[ $got == "$answer" ]] || fail "$page: for $data its formulas give '$answer', the program writes '$got'"
  done <"$work/answers"
  echo "ok: $page: its formulas give the program's answer to $answers problems"
done

# The counts of COMPUTATION (N, how many values, each value) are what the
# program lists for the data of y'' = 0 on [0, 10].
for page in "$english" "$russian"; do
  rows=$(awk '/check_pages: counts/ { want = 1; next } want && /^\.EE/ { exit }
    want && $1 ~ /^[0-9]+$/ && $2 ~ /^[0-9]+$/ { print $1, $2, $3 }' "$page")
  counted=0
  while read -r n count each; do
    counted=$((counted + 1))
    got=$(run C "echo $n 0 10 0 1 0 0 0 0 1 0 | progonka" | tail -n +7 | sort | uniq -c | awk '{ print $1, $2 }')
    [[ $got == "${each:+$count $each}" ]] || fail "$page: for N = $n it shows $count values $each, the program lists: $got"
  done <<<"$rows"
  if ((counted < 8)); then
    fail "$page: only $counted counts by N found"
  else
    echo "ok: $page: its $counted counts by N are what the program lists"
  fi
done

# The figures of time and memory a page gives are those of README's Performance
# section, on the machine it names.
performance=$(awk '/^## Performance/ { on = 1; next } /^## / { on = 0 } on' README.md |
  sed -E ':a; s/([0-9]),([0-9]{3})/\1\2/; ta')
for page in "$english" "$russian"; do
  figures=$(awk -f "$work/plain.awk" -f /dev/stdin "$page" <<'AWK'
/check_pages: figures/ { on = 1; next }
on && /^\.(PP|SH|SS)/ { exit }
on { l = plain($0); while (match(l, /[0-9]+(\.[0-9]+)?/)) { print substr(l, RSTART, RLENGTH); l = substr(l, RSTART + RLENGTH) } }
AWK
)
  missing=""
  for figure in $figures; do
    grep -qE "(^|[^0-9.])${figure//./\\.}([^0-9]|\.?$|\.[^0-9])" <<<"$performance" || missing="$missing $figure"
  done
  if [[ $(wc -w <<<"$figures") -lt 10 ]] || ! grep -q 'AMD EPYC' "$page" || ! grep -q 'AMD EPYC' <<<"$performance"; then
    fail "$page: its figures of time and memory, or the machine, not found"
  elif [[ -n $missing ]]; then
    fail "$page gives figures README's Performance section does not:$missing"
  else
    echo "ok: $page: its $(wc -w <<<"$figures") figures of time and memory are README's"
  fi
done

# README's examples before "## Build and run" and in "## Input and output": each
# command "$ echo ... | progonka ..." (going on in lines that begin with "> ")
# writes exactly the lines shown after it.
awk '/^## / { on = ($0 ~ /^## Input and output/) } NR == 1 || /^# / { on = 1 } /^## Build and run/ { on = 0 }
  on && /^    \$ echo .*\| progonka/ { if (c != "") print c "\t" out; c = substr($0, 7); out = ""; more = 1; next }
  on && c != "" && more && /^    > / { c = c " " substr($0, 7); next }
  on && c != "" && /^    / && !/^    \$ / { more = 0; out = out (out == "" ? "" : "\\n") substr($0, 5); next }
  c != "" { print c "\t" out; c = "" }
  END { if (c != "") print c "\t" out }' README.md >"$work/readme"
shown_examples=0
while IFS=$'\t' read -r command shown; do
  shown_examples=$((shown_examples + 1))
  got=$(run C "$command" | awk '{ printf "%s%s", (NR > 1 ? "\\n" : ""), $0 }')
  [[ $got == "$shown" ]] || fail "README shows after '$command': $shown; the program writes: $got"
done <"$work/readme"
if ((shown_examples < 3)); then
  fail "only $shown_examples examples found at the head of README"
else
  echo "ok: README's $shown_examples examples write what it shows"
fi

if ((failures)); then
  echo "doc/check_pages.sh: $failures failed"
  exit 1
fi
echo "doc/check_pages.sh: all passed"
