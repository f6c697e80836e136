#!/usr/bin/env bash
# The Windows build, under wine, with its address space cut to what it holds
# once started, give or take a little: the threaded solve of 131072 nodes then
# runs short of memory here and there, in its storage, its threads' stacks, or
# what the system makes for the threads to wait on one another. Each run must
# end as the program ends: the whole listing with status 0, or with status 1
# one of its two lines on standard error for memory it could not have (the one
# after N names the checkpoints and gives no figure: a Windows user sets no
# limit on a process's address space). Never an abort (status 3 or a message of
# the C++ runtime), a crash, or anything else.
#
# The limit is set on the running process (prlimit) once it waits for its
# input, its first prompt shown: wine reserves most of the 4 GiB of a 32-bit
# process while it starts, and gives the reservation back before the program
# runs, so a limit set before the start only lets wine fail to start.
#
# Wine itself fails under the limit too, in its own code: when one of its
# threads ends, glibc there cannot load what it needs and says
# "libgcc_s.so.1 must be installed for pthread_exit to work", and wine then
# adds texts of its own ("wine client error", "wine: Unhandled exception").
# The program, built for Windows, never calls glibc: a run whose standard error
# has that text of glibc's and no text of the program or of its C++ runtime
# ("progonka: ", "terminate called", "what():"), and whose status is not the 3 of
# the runtime's abort, is wine's failure, not the program's. It is counted and shown, and passes; any other crash, a wine
# crash report alone among them, is the program's. The pause at the end starts
# the command processor, a process of its own that the limit stops from
# starting: its prompt, when it shows, is not compared.
#   windows_memory_limit.sh WINDOWS_PROGRAM   (wine runs it; needs prlimit)
set -uo pipefail
source "$(dirname "$0")/test_session.sh"
program=$1
work=$(mktemp -d)
trap 'exec 4>&- 2>/dev/null; end_test_session; rm -rf "$work"' EXIT
# glibc loads libgcc_s when a thread of wine's ends, which the limit may stop;
# loaded from the start (each process finds its own), it stops fewer runs.
export LD_PRELOAD=libgcc_s.so.1
input='131072 0 1 1 1 0 0.1 0 0 0 1'
# The program's lines for memory it could not have, as the Windows build writes them.
memory_messages=(
  "$(printf '%s' 'progonka: число узлов: «131072» — не хватает памяти для контрольных точек обратного хода' |
    iconv -f UTF-8 -t CP1251)"
  "$(printf '%s' 'progonka: не хватает памяти' | iconv -f UTF-8 -t CP1251)"
)
# KiB of address space above what the process holds when it waits for its
# input: where allocations begin to fail, and a little either side.
headrooms=(-32 0 0 0 0 0 8 16 16 24 32 48 64 96 128 256)
rounds=2

# The program's output without the command processor's prompt, as lines.
listing() {
  tr -d '\r' <"$1" | grep -a -v -x 'Press any key to continue\.\.\. *'
}

echo "$input" | wine "$program" >"$work/out" 2>"$work/err"
status=$?
listing "$work/out" >"$work/reference"
if ((status != 0)) || [[ -s $work/err ]]; then
  echo "the run without a limit: exit $status, standard error:"
  head -c 2000 "$work/err"
  exit 1
fi

# Runs the program with its address space limited to what it holds at the
# wait for input plus $1 KiB; its output in $work/out and $work/err.
limited_run() {
  rm -f "$work/input"
  mkfifo "$work/input"
  wine "$program" <"$work/input" >"$work/out" 2>"$work/err" &
  local pid=$!
  exec 4>"$work/input"
  # The process is wine's loader, which becomes the program: it holds the
  # size of the program's start once the program has shown its first prompt
  # and that size stops changing. (Wine's own start may pause for longer than
  # a look on a loaded machine: a limit set then stopped wine, with no word.)
  local size=0 previous=-1
  for _ in $(seq 300); do
    sleep 0.1
    [[ -s $work/out ]] || continue
    size=$(awk '/^VmSize:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) || size=0
    ((size > 0 && size == previous)) && break
    previous=$size
  done
  prlimit --pid "$pid" --as=$(((size + $1) * 1024))
  # In a shell of its own: one that ended before it read would stop this one.
  (echo "$input" >&4) 2>/dev/null
  exec 4>&-
  # A run takes well under a second; one that still runs after a minute hangs
  # (status 137 once stopped), as a thread may that waits for one that died.
  for _ in $(seq 600); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid"
}

failures=0
wine_failures=0
runs=0
for ((round = 0; round < rounds; ++round)); do
  for headroom in "${headrooms[@]}"; do
    limited_run "$headroom"
    status=$?
    runs=$((runs + 1))
    err=$(tr -d '\r' <"$work/err")
    lines=$(printf '%s' "$err" | grep -c '')
    if ((status == 0)) && [[ -z $err ]] && listing "$work/out" | cmp -s - "$work/reference"; then
      verdict=listed
    elif ((status == 1 && lines == 1)) && [[ $err == "${memory_messages[0]}" || $err == "${memory_messages[1]}" ]]; then
      verdict=message
    elif ((status != 3)) && ! grep -a -q -e 'terminate called' -e 'what():' -e '^progonka: ' <<<"$err" &&
      grep -a -q -F 'libgcc_s.so.1 must be installed for pthread_exit to work' <<<"$err"; then
      verdict=wine
      wine_failures=$((wine_failures + 1))
    else
      verdict=failed
      failures=$((failures + 1))
    fi
    if [[ $verdict != listed ]]; then
      echo "headroom ${headroom} KiB: $verdict, exit $status, $(listing "$work/out" | wc -l) lines," \
        "standard error:"
      printf '%s\n' "$err" | head -n 12 | iconv -f CP1251 -t UTF-8 -c
    fi
  done
done
echo "$runs runs: $failures failed, $wine_failures ended by wine's own failure"
((failures == 0))
