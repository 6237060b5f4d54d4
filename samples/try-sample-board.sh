#!/bin/sh
# Tries TELWARD on the sample board that comes with it: copies the board to a
# new scratch folder, writes its gt.cnf there, runs telward-check's checklist
# and then telward for the sample caller JOHN SMITH, whose number is on the
# sample list, so the run ends with status 1. Nothing outside the scratch
# folder is written. telward and telward-check are taken from PATH (check
# with: command -v telward).
#
# Usage: sh try-sample-board.sh [READY_BOARD_DIR]   (default: sample-board beside this script)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
ready=${1:-$here/sample-board}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/telward-sample-XXXXXX")

cp -R "$ready/." "$scratch/"
chmod -R u+w "$scratch"
mkdir -p "$scratch/logs"
printf 'LO=%s\r\nSM=%s\r\n' "$scratch/logs" "$scratch/msgs" > "$scratch/board/gt.cnf"
export QWXPATH="$scratch/program" GTPATH="$scratch/board"
# On a terminal, a fifth of the designed pauses (a few seconds for this caller).
if [ -t 1 ] && [ -z "${TELWARD_DELAY_SCALE+set}" ]; then
  export TELWARD_DELAY_SCALE=0.2
fi

echo "== telward-check: the checklist of the sample board"
telward-check || echo "(telward-check ended with status $?)"
echo
echo "== telward: the caller JOHN SMITH logs on"
status=0
telward || status=$?
echo "telward ended with status $status (1: the caller's number is on the list)"
echo "The sample board after the run: $scratch"
echo "  incident log:  $scratch/logs/TELWARD.LOG"
echo "  message base:  $scratch/msgs/MESSAGE.CTL and $scratch/msgs/GTMSGS/"
echo "  a list with mistakes: QWXPATH=$QWXPATH GTPATH=$GTPATH telward-check list $scratch/lists/TELWARD-mistakes.FON"
exit "$status"
