# What the document checks share; sourced, not run.
#   needs_locales LOCALE ...   exits 77 (skipped) where one is missing
#   fail MESSAGE ...           a failure, counted in $failures

needs_locales() {
  local locale
  for locale in "$@"; do
    locale -a | grep -qixF "$(sed 's/-//; s/UTF8/utf8/I' <<<"$locale")" ||
      { echo "SKIPPED: no $locale locale (tools/setup.sh tests, see README)"; exit 77; }
  done
}

failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
