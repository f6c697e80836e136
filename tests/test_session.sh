# Sourced by a test script before anything else: what the script starts ends
# with it, however it ends.
#
# The script leads a session of its own (re-executed under setsid where a test
# runner starts it in the runner's, as CTest does), and what it starts stays in
# that session: the processes `timeout` puts in a group of their own, and those
# wine starts for a Windows program (the command processor and the program it
# runs), which are children of no process of the script. Wine's server and its
# shared processes lead sessions of their own and are left alone. The script's
# EXIT trap calls end_test_session, which kills what is left of the session.
# Where the script is killed outright (CTest's timeout kills the process tree
# it started, of which wine's processes are no part), a watcher outside that
# tree kills the session once the script is gone. Run by hand from a shell,
# which gives it a process group of its own, the script keeps its terminal, and
# its group stands for the session.
if (($(ps -o sid= -p $$) != $$ && $(ps -o pgid= -p $$) != $$)); then
  exec setsid "$BASH" "$0" "$@" # in place: the same process, as it leads no group
fi

# Kills every process of the script's session, or group, but the script.
end_test_session() {
  local pid pids
  if (($(ps -o sid= -p $$) == $$)); then pids=$(pgrep -s $$); else pids=$(pgrep -g $$); fi
  for pid in $pids; do
    if ((pid != $$)); then kill -KILL "$pid" 2>/dev/null || :; fi
  done
}

# The watcher knows the script by its number and its start time. Once nothing is
# left in the session the number may be another process's; then it kills nothing.
if (($(ps -o sid= -p $$) == $$)); then
  read -r test_session_stat </proc/$$/stat
  test_session_stat=(${test_session_stat##*) })
  setsid -f "$BASH" -c '
    running() { local s; read -r s <"/proc/$1/stat" || return; s=(${s##*) }); [[ ${s[19]} == "$2" ]]; }
    while running "$1" "$2" 2>/dev/null; do sleep 0.5; done
    [[ -e /proc/$1 ]] || pkill -KILL -s "$1"' test_session_watcher $$ "${test_session_stat[19]}" \
    </dev/null >/dev/null 2>&1
  unset test_session_stat
fi
