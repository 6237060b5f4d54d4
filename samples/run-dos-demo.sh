#!/bin/sh
# Runs TELWARD on the sample board laid out the way a DOS board in an
# emulator keeps it: a scratch folder stands for the emulator's drive C:,
# the board names every folder as C:\..., and TELWARD_DRIVE_C says which
# host folder that drive is. The repository is never written.
# Usage: run-dos-demo.sh BUILD_DIR
set -eu
build=${1:-build}
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(sh "$here/scratch-board.sh" "$build" telward-dos-demo)

# The same sample board, moved to where a DOS board keeps it, under the
# upper-case names a DOS program writes: C:\BBS holds the board's files,
# C:\BBS\LOGS the log, C:\BBS\MSGS the message base, C:\TELWARD the list.
# Its GT.CNF names the folders by drive: LO=C:\BBS\LOGS, SM=C:\BBS\MSGS.
c="$scratch/drive_c"
mkdir -p "$c/BBS/LOGS" "$c/TELWARD"
mv "$scratch/board/gtuser.bbs" "$c/BBS/GTUSER.BBS"
mv "$scratch/board/_user.ctl" "$c/BBS/_USER.CTL"
mv "$scratch/board/SCHEDULE.BBS" "$scratch/board/NODELIST.BBS" "$c/BBS/"
mv "$scratch/msgs" "$c/BBS/MSGS"
mv "$scratch/program/TELWARD.FON" "$c/TELWARD/"
cp "$here/dos/BBS/GT.CNF" "$c/BBS/"
rm -r "$scratch/board" "$scratch/program" "$scratch/logs"

status=0
TELWARD_DRIVE_C="$c" QWXPATH='C:\TELWARD' GTPATH='C:\BBS' "$build/telward" || status=$?
echo "telward ended with status $status"
echo "Drive C: of the sample DOS board after the run: $c"
printf '  incident log:  %s, that is %s\n' 'C:\BBS\LOGS\TELWARD.LOG' "$c/BBS/LOGS/TELWARD.LOG"
printf '  message base:  %s, that is %s\n' 'C:\BBS\MSGS' "$c/BBS/MSGS/MESSAGE.CTL and $c/BBS/MSGS/GTMSGS/"
