#!/bin/sh
# configure_with_answers.sh ANSWERS CACHE COMMAND...: runs an autotools
# configure (COMMAND, given --cache-file=CACHE) starting from the answers a
# configure of the same package, toolchain, flags and options gave before
# (ANSWERS, if there), and keeps its answers there for the next one. A
# configure that fails with kept answers runs again without them, so that
# answers that went wrong are never trusted twice.
set -u
answers="$1"
cache="$2"
shift 2
rm -f "$cache"
if [ -f "$answers" ]; then
  cp "$answers" "$cache" || exit 1
fi
if ! "$@" --cache-file="$cache"; then
  [ -f "$answers" ] || exit 1
  echo "configure failed with the answers kept in $answers: again without them"
  rm -f "$answers" "$cache"
  "$@" --cache-file="$cache" || exit 1
fi
mkdir -p "$(dirname "$answers")" &&
  cp "$cache" "$answers.$$" && mv -f "$answers.$$" "$answers"
