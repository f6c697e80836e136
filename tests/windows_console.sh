#!/usr/bin/env bash
# The Windows build on a console: wine gives a program started on a terminal a
# console, and shows what it writes there in the terminal's character set. Texts
# written through the console's wide-character interface arrive as UTF-8; the
# Windows-1251 bytes themselves would not.
#   windows_console.sh WINDOWS_PROGRAM   (wine runs it; needs script(1))
set -uo pipefail
source "$(dirname "$0")/test_session.sh"
program=$1
work=$(mktemp -d)
session=
# A program on script's terminal is in that terminal's session, not this one's:
# it ends with the terminal's hang-up when script, killed with the rest of this
# session, closes it.
trap 'exec 3>&- 2>/dev/null; end_test_session; rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

# Starts a console session running the command line, its screen in $work/screen
# and its keyboard on descriptor 3.
start() {
  exec 3>&- 2>/dev/null
  rm -f "$work/keys" "$work/screen"
  mkfifo "$work/keys"
  script -qec "$1" /dev/null <"$work/keys" >"$work/screen" 2>&1 &
  session=$!
  exec 3>"$work/keys"
}

# Waits until the screen shows the text, for at most thirty seconds (wine is
# slow to start on a loaded machine).
shows() {
  for _ in $(seq 300); do
    grep -qF "$1" "$work/screen" && return 0
    sleep 0.1
  done
  echo "the console never showed: $1"
  iconv -f UTF-8 -t UTF-8 -c "$work/screen" | tr -d '\033' | head -c 2000
  exit 1
}

# Types the keys once wine's console takes the terminal's input raw, which it
# may begin only after the first prompt shows: typed before, they pass the
# terminal's own line editing first, and the console then takes the Enter key
# for a line feed, no Enter at all.
types() {
  local pty
  for _ in $(seq 300); do
    pty=$(readlink "/proc/$(pgrep -o -P "$session")/fd/0" 2>/dev/null) &&
      stty -F "$pty" 2>/dev/null | grep -q -e '-icanon' && break
    sleep 0.1
  done
  printf '%b' "$1" >&3
}

# The program ends within 30 s with the status given; else the test fails with
# the reason given.
ends_with() {
  for _ in $(seq 300); do
    kill -0 "$session" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$session" 2>/dev/null; then
    echo "$2"
    exit 1
  fi
  wait "$session"
  local status=$?
  session=
  if ((status != $1)); then
    echo "exit $status instead of $1"
    exit 1
  fi
}

# The program ends by itself, with the status given: nothing typed, no key pressed.
ends_by_itself() {
  ends_with "$1" "the program did not end by itself"
}

# The program waits for a key at the pause, and one key ends it with the status given.
key_ends_it() {
  sleep 0.3
  if ! kill -0 "$session" 2>/dev/null; then
    echo "the program did not wait for a key"
    exit 1
  fi
  printf 'k' >&3
  ends_with "$1" "the program did not end after a key at the pause"
}

start "wine '$program'"
shows 'Введите число узлов:'
types '6 0 6 0 1 0 0 0 1 1 1\r'
shows 'Значения y, удовлетворяющие условию:'
shows '0.75'
key_ends_it 0
if grep -qF "$(printf 'Введите' | iconv -f UTF-8 -t CP1251)" "$work/screen"; then
  echo "Windows-1251 bytes reached the console"
  exit 1
fi
echo "the console showed the texts"

# A console whose code page has no Cyrillic: what was typed is still quoted as
# typed. A value typed wrong at a console is asked for again, alone: the values
# typed before it stand, and the rest of its line is dropped.
windows_program=$(wine winepath -w "$program" 2>/dev/null)
start "wine cmd /c chcp 437 \\& '$windows_program'"
shows 'Active code page: 437'
shows 'Введите число узлов:'
types '6 0 шесть 9 9\r'
shows 'progonka: правая граница отрезка: «шесть» — не число'
shows 'Введите ещё раз правую границу отрезка:'
types '6 0 1 0 0 0 1 1 1\r'
shows 'Значения y, удовлетворяющие условию:'
shows '0.75'
key_ends_it 0
echo "code page 437: the quote of Cyrillic typed showed as typed; the value was asked for again"

# Standard output that cannot be written, at a console: nothing is asked for
# blind. The run ends at its first prompt with the message and status 1, and
# waits for no key.
start "wine '$program' >/dev/full"
shows 'progonka: ошибка записи в стандартный вывод: '
ends_by_itself 1
echo "output on a full device: the run ended at its first prompt"

# Ctrl+Z, then Enter, ends the input at a console, as the guide says: the message
# names the value still to come, the pause waits, and the status is 1. The
# terminal's own suspend key is turned off, so that Ctrl+Z reaches the console.
start "stty susp undef; wine '$program'"
shows 'Введите число узлов:'
types '6 0\r'
shows 'Введите границы отрезка'
types '\032\r'
shows 'progonka: ввод закончился, не введено значение: правая граница отрезка'
key_ends_it 1
echo "Ctrl+Z, then Enter: the input ended with the message and status 1"

# Standard output to a file, typed at a console: the console shows every prompt
# and the program's own pause prompt, and a key pressed there ends the wait; the
# file gets the Windows-1251 texts and the values, with no pause prompt (the
# command processor's would come in the console's code page).
start "wine '$program' >'$work/out.txt'"
shows 'Введите число узлов:'
types '6 0 6 0 1 0 0 0 1 1 1\r'
shows 'функции f(x)' # the last prompt (the console wraps it at its width)
shows 'Для продолжения нажмите любую клавишу . . .'
key_ends_it 0
expected=$(printf '%s' 'Введите число узлов: Введите границы отрезка
Введите коэффициенты для получения краевой функции A
Введите угловой коэффициент и начальную ординату первой прямой аппроксимированной функции p(x)
Введите угловой коэффициент и начальную ординату второй прямой аппроксимированной функции q(x)
Введите угловой коэффициент и начальную ординату третьей прямой аппроксимированной функции f(x)
Значения y, удовлетворяющие условию: 
2.5
0.75
' | iconv -f UTF-8 -t CP1251 | sed 's/$/\r/' | od -An -tx1)
if [[ $(od -An -tx1 "$work/out.txt") != "$expected" ]]; then
  echo "the output file is not the texts and values alone:"
  iconv -f CP1251 -t UTF-8 "$work/out.txt" | od -c | tail -5
  exit 1
fi
if grep -qF 'Значения y' "$work/screen"; then
  echo "the listing reached the console"
  exit 1
fi
echo "output to a file: the prompts and the pause on the console, the file without a pause prompt"

# Both redirected, from a console, as the guide shows: the file gets the same
# bytes, no pause prompt; the console shows the program's pause prompt, and the
# command processor's pause reads the redirected input, which has ended.
printf '6 0 6 0 1 0 0 0 1 1 1\r\n' >"$work/in.txt"
start "wine '$program' <'$work/in.txt' >'$work/both.txt'"
shows 'Для продолжения нажмите любую клавишу . . .'
ends_with 0 "the program did not end at the pause after a redirected input"
if [[ $(od -An -tx1 "$work/both.txt") != "$expected" ]]; then
  echo "the output file of a redirected input is not the texts and values alone:"
  od -c "$work/both.txt" | tail -5
  exit 1
fi
echo "input and output redirected: the pause prompt on the console, the file without it"
