#!/bin/sh
# Runs a Windows program under wine. The wine server stays up for a minute after
# its last client: starting it afresh for every test would cost seconds each.
# The server, and the processes of wine's own that a new server starts, are given
# no standard streams (they would hold a caller's pipes open for that minute),
# and only one caller at a time starts them.
flock -o "$WINEPREFIX.lock" sh -c '
  if wineserver -p60 </dev/null >/dev/null 2>&1; then
    wine wineboot </dev/null >/dev/null 2>&1
  fi'
exec wine "$@"
