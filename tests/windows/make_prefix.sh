#!/bin/sh
# Makes a fresh wine prefix ($WINEPREFIX) for the Windows suite and keeps a
# wineserver running for it between the tests; it stops a minute after the
# last one. The session's background processes (services.exe and the like)
# are started here too, with their output going nowhere: started by a test's
# program, they would hold that test's output pipes open until wine stops.
set -e
rm -rf "$WINEPREFIX"
wineboot -i </dev/null >/dev/null 2>&1
wineserver -w
wineserver -p60 </dev/null >/dev/null 2>&1
wineboot </dev/null >/dev/null 2>&1
echo "wine prefix ready: $WINEPREFIX"
