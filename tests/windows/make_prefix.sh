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
set -e
wineserver -k </dev/null >/dev/null 2>&1 || true
rm -rf "$WINEPREFIX"
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1
echo "wine prefix ready: $WINEPREFIX"
