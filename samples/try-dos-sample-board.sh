#!/bin/sh
# Tries TELWARD on the sample board laid out as a DOS board in an emulator
# keeps it: copies sample-board-dos (it stands for the emulator's drive C:)
# to a new scratch folder, makes C:\BBS\LOGS, and runs telward-check's
# checklist and then telward with the board's own DOS paths,
# QWXPATH=C:\TELWARD and GTPATH=C:\BBS, and TELWARD_DRIVE_C naming the copy.
# Its GT.CNF is the board's: LO=C:\BBS\LOGS, SM=C:\BBS\MSGS. The sample
# caller JOHN SMITH is on the sample list, so the run ends with status 1.
# Nothing outside the scratch folder is written. telward and telward-check
# are taken from PATH (check with: command -v telward).
#
# Usage: sh try-dos-sample-board.sh [READY_DOS_BOARD_DIR]   (default: sample-board-dos beside this script)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
ready=${1:-$here/sample-board-dos}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/telward-dos-sample-XXXXXX")
c="$scratch/drive_c"

mkdir -p "$c"
cp -R "$ready/." "$c/"
chmod -R u+w "$c"
mkdir -p "$c/BBS/LOGS"
export TELWARD_DRIVE_C="$c" QWXPATH='C:\TELWARD' GTPATH='C:\BBS'
# On a terminal, a fifth of the designed pauses (a few seconds for this caller).
if [ -t 1 ] && [ -z "${TELWARD_DELAY_SCALE+set}" ]; then
  export TELWARD_DELAY_SCALE=0.2
fi

echo "== telward-check: the checklist of the sample DOS board (drive C: is $c)"
telward-check || echo "(telward-check ended with status $?)"
echo
echo "== telward: the caller JOHN SMITH logs on"
status=0
telward || status=$?
echo "telward ended with status $status (1: the caller's number is on the list)"
echo "Drive C: of the sample DOS board after the run: $c"
printf '  incident log:  %s, that is %s\n' 'C:\BBS\LOGS\TELWARD.LOG' "$c/BBS/LOGS/TELWARD.LOG"
printf '  message base:  %s, that is %s\n' 'C:\BBS\MSGS' "$c/BBS/MSGS/MESSAGE.CTL and $c/BBS/MSGS/GTMSGS/"
exit "$status"
