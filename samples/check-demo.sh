#!/bin/sh
# Runs telward-check on a scratch copy of the sample board; the repository
# is never written. Usage: check-demo.sh BUILD_DIR [telward-check arguments]
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(sh "$here/scratch-board.sh" "$build" telward-check)

status=0
QWXPATH="$scratch/program" GTPATH="$scratch/board" "$build/telward-check" "$@" || status=$?
rm -rf "$scratch"
exit $status
