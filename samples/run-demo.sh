#!/bin/sh
# Runs TELWARD on a scratch copy of the sample board; the repository is never
# written. Usage: run-demo.sh BUILD_DIR
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(sh "$here/scratch-board.sh" "$build" telward-demo)

status=0
QWXPATH="$scratch/program" GTPATH="$scratch/board" "$build/telward" || status=$?
echo "telward ended with status $status"
echo "The sample board after the run: $scratch"
echo "  incident log:  $scratch/logs/TELWARD.LOG"
echo "  message base:  $scratch/msgs/MESSAGE.CTL and $scratch/msgs/GTMSGS/"
