#!/bin/sh
# Runs TELWARD on a scratch copy of the sample board; the repository is never
# written. Usage: run-demo.sh BUILD_DIR
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/telward-demo-XXXXXX")

mkdir -p "$scratch/board" "$scratch/program" "$scratch/logs" "$scratch/msgs/GTMSGS"
cp "$here/board/gtuser.bbs" "$here/board/SCHEDULE.BBS" "$here/board/NODELIST.BBS" "$scratch/board/"
cp "$here/program/TELWARD.FON" "$scratch/program/"
"$build/make_sample_board" "$here" "$scratch"
printf 'LO=%s\r\nSM=%s\r\n' "$scratch/logs" "$scratch/msgs" > "$scratch/board/gt.cnf"

status=0
QWXPATH="$scratch/program" GTPATH="$scratch/board" "$build/telward" || status=$?
echo "telward ended with status $status"
echo "The sample board after the run: $scratch"
echo "  incident log:  $scratch/logs/TELWARD.LOG"
echo "  message base:  $scratch/msgs/MESSAGE.CTL and $scratch/msgs/GTMSGS/"
