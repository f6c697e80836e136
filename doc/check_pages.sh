#!/usr/bin/env bash
# Checks the manual pages as a user reads them:
# - the English page (man1) and the Russian one (ru/man1) say the same: the same
#   sections and subsections in the same order (their headings mapped across the
#   languages), the same tagged items in each (options, input values, exit
#   statuses, variables), the same literals set in bold or italics in each
#   section, and the same example commands with the answers they show;
# - man renders each without a warning and within 80 columns (the English page
#   under C and C.UTF-8, the Russian one under ru_RU.UTF-8), and so does the
#   Windows guide rendered from the Russian page;
# - each piped example of the Russian page, run with PROGRAM, writes what the
#   page shows after it.
#   doc/check_pages.sh PROGRAM
# Exits 77 (skipped) when man or a Russian locale it needs is missing.
set -uo pipefail
cd "$(dirname "$0")/.."
program=$1
english=doc/progonka.1 russian=doc/ru/progonka.1 windows=doc/ru/windows.1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for tool in man groff iconv; do
  command -v "$tool" >/dev/null || { echo "SKIPPED: $tool is not installed (man-db, groff-base)"; exit 77; }
done
for locale in ru_RU.UTF-8 ru_RU.CP1251; do
  locale -a | grep -qixF "$(sed 's/-//; s/UTF8/utf8/I' <<<"$locale")" ||
    { echo "SKIPPED: no $locale locale (localedef, see README)"; exit 77; }
done

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# outline PAGE: one line an item, in the page's order: "SH heading" and
# "SS heading" in English, "TP tag" for each tagged paragraph, "EX command" for
# each example command, "EX> line" for each line an example with `tail` or the
# exit status shows, and at the end of each section "LIT" with the section's
# bold and italic literals and "NUM" with the numbers of its text, sorted. Russian words in file names of examples become English.
outline() {
  awk '
    BEGIN {
      n = split("ИМЯ=NAME;СИНТАКСИС=SYNOPSIS;ОПИСАНИЕ=DESCRIPTION;ПАРАМЕТРЫ=OPTIONS;" \
                "ВВОД=INPUT;ВЫВОД=OUTPUT;КОД ВЫХОДА=EXIT STATUS;ОКРУЖЕНИЕ=ENVIRONMENT;" \
                "ПРИМЕРЫ=EXAMPLES;ЗАМЕЧАНИЯ=NOTES;СМОТРИТЕ ТАКЖЕ=SEE ALSO;Пауза=Pause;" \
                "Строка хода расчёта=Progress line;Пределы N и памяти=Limits of N and memory", m, ";")
      for (i = 1; i <= n; i++) { split(m[i], kv, "="); english[kv[1]] = kv[2] }
    }
    function english_names(s) { gsub(/задача/, "problem", s); gsub(/ответ/, "answer", s); return s }
    function sorted(list, name,   k, a, i, j, t, s) {
      if (list == "") return
      k = split(substr(list, 2), a, "\034"); s = ""
      for (i = 1; i <= k; i++) for (j = i + 1; j <= k; j++) if (a[j] < a[i]) { t = a[i]; a[i] = a[j]; a[j] = t }
      for (i = 1; i <= k; i++) s = s " [" a[i] "]"
      print name s
    }
    function heading(s) { gsub(/"/, "", s); return (s in english) ? english[s] : s }
    function literals() { sorted(lits, "LIT"); sorted(nums, "NUM"); lits = ""; nums = "" }
    /^\.\\"/ { next }
    /^\.S[HS] / { literals(); print substr($0, 2, 2), heading(substr($0, 5)); next }
    /^\.TP/ { tag = 1; next }
    tag { print "TP", $0; tag = 0; next }
    /^\.EX/ { ex = 1; shows = 0; next }
    /^\.EE/ { ex = 0; next }
    ex && /^\$ / {
      c = $0; gsub(/\\f[BRI]/, "", c)
      print "EX", english_names(c); shows = (c ~ /\| tail |^\$ echo \$\?/); next
    }
    ex && shows { print "EX>", $0; next }
    /^\.(B|I|BR|IR|RB|RI) / {
      # The bold or italic argument: the first, or the second after .RB and .RI.
      l = substr($0, index($0, " ") + 1)
      if ($1 ~ /^\.R/) { if (l ~ /^"/) sub(/^"[^"]*" */, "", l); else sub(/^[^ ]* */, "", l) }
      if (l ~ /^"/) { l = substr(l, 2); l = substr(l, 1, index(l, "\"") - 1) } else sub(/ .*/, "", l)
      if (l != "") lits = lits "\034" english_names(l)
    }
    # Numbers of the running text, not those in names such as x1 or a2.
    !/^\./ || /^\.(B|I|BR|IR|RB|RI) / {
      l = $0; gsub(/\\f[BRIP]/, "", l)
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
elif ! grep -q '^SH EXIT STATUS' "$work/english.outline" ||
  [[ $(grep -c '^TP' "$work/english.outline") -lt 15 ]] || ! grep -q '^EX ' "$work/english.outline"; then
  fail "the outline lacks the exit statuses, the tagged items or the examples"
else
  echo "ok: the pages have the same outline: $(grep -c '^S[HS]' "$work/english.outline") headings," \
    "$(grep -c '^TP' "$work/english.outline") tagged items, $(grep -c '^EX ' "$work/english.outline") example commands"
fi

# renders NAME LOCALE PAGE: man renders it without a warning, within 80 columns.
renders() {
  if ! LC_ALL=$2 MANWIDTH=80 man --warnings -l "$3" >"$work/page" 2>"$work/warnings"; then
    fail "$1 under $2: man fails"
  elif [[ -s $work/warnings ]]; then
    fail "$1 under $2: man warns:"
    head -20 "$work/warnings"
  elif ! narrow "$1 under $2" "$work/page"; then
    :
  else
    echo "ok: $1 renders under $2 without a warning, within 80 columns"
  fi
}
# narrow NAME TEXT: no line of the UTF-8 TEXT is wider than 80 characters.
narrow() {
  local wide
  wide=$(iconv -f UTF-8 -t UTF-32LE "$2" | od -An -v -tu4 -w4 |
    awk '$1 == 10 { if (n > 80) w++; n = 0; next } $1 != 13 && $1 != 65279 { n++ } END { print w + 0 }')
  if ((wide)); then
    fail "$1: $wide lines wider than 80 columns"
    return 1
  fi
}
renders "the English page" C "$english"
renders "the English page" C.UTF-8 "$english"
renders "the Russian page" ru_RU.UTF-8 "$russian"
if ! sh cmake/guide.sh "$russian" "$windows" "$work/guide.txt" 2>"$work/warnings"; then
  fail "cmake/guide.sh fails:"
  cat "$work/warnings"
elif [[ -s $work/warnings ]]; then
  fail "groff warns on the guide:"
  head -20 "$work/warnings"
elif narrow "the guide" "$work/guide.txt" && grep -q 'Vista' "$work/guide.txt" &&
  grep -q 'progonka.exe < задача.txt > ответ.txt' "$work/guide.txt"; then
  echo "ok: the guide renders without a warning, within 80 columns, with its Windows section"
else
  fail "the guide lacks its Windows section"
fi

# Each piped example of the Russian page writes what the page shows after it; the
# page breaks lines that are too long, so runs of white space are compared as one.
flat() { tr -s ' \n' '  ' | sed 's/^ //; s/ $//'; }
awk '
  /^\.EX/ { ex = 1; next }
  /^\.EE/ { ex = 0; if (c != "") print c "\t" out; c = ""; next }
  ex && /^\$ / { if (c != "") print c "\t" out; c = ""; out = ""
                 if ($0 ~ /^\$ \\fBecho .*\| progonka/) { c = $0; gsub(/^\$ |\\f[BR]/, "", c) }; next }
  ex && c != "" { l = $0; gsub(/\\-/, "-", l); gsub(/\\\(em/, "—", l); out = out " " l }
' "$russian" >"$work/examples"
examples=0
while IFS=$'\t' read -r command shown; do
  examples=$((examples + 1))
  # Under a Windows-1251 locale the program writes the Windows-1251 texts.
  got=$(LC_ALL=ru_RU.CP1251 bash -c "${command//progonka/\"\$0\"}" "$program" </dev/null |
    iconv -f CP1251 -t UTF-8 | flat)
  if [[ $got != "$(flat <<<"$shown")" ]]; then
    fail "the page shows after '$command': $(flat <<<"$shown")"
    echo "  the program writes: $got"
  fi
done <"$work/examples"
if ((examples < 4)); then
  fail "only $examples piped examples found in $russian"
else
  echo "ok: $examples piped examples of the Russian page write what it shows"
fi

if ((failures)); then
  echo "doc/check_pages.sh: $failures failed"
  exit 1
fi
echo "doc/check_pages.sh: all passed"
