#!/bin/sh
# Makes a fresh wine prefix ($WINEPREFIX) for the Windows suite and keeps
# one wineserver running for it until the suite's cleanup stops it
# (wineserver -k): a server that went away between two tests, and the one a
# program then starts of its own (which ends 3 s after its last program),
# would end under a program just starting, which then exits with status 1
# and no word. The session's background processes (services.exe and the
# like) are started here too, with their output going nowhere: started by a
# test's program, they would hold that test's output pipes open until wine
# stops. A server left by a stopped suite is ended before its prefix goes.
# The server's own messages (a protocol error with a program, for which it
# ends that program with status 1 and no word) go to WINEPREFIX-server.log,
# which a failing test shows; a run wine so ends is made once more and
# written down in WINEPREFIX-reruns.log.
set -e
wineserver -k </dev/null >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX" "$WINEPREFIX-server.log" "$WINEPREFIX-reruns.log"
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>"$WINEPREFIX-server.log"
wineboot </dev/null >/dev/null 2>&1
echo "wine prefix ready: $WINEPREFIX"
