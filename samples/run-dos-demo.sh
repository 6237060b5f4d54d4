#!/bin/sh
# Runs TELWARD on the sample board laid out the way a DOS board in an
# emulator keeps it: a scratch copy of the build's sample-board-dos stands
# for the emulator's drive C:, the board names every folder as C:\..., and
# TELWARD_DRIVE_C says which host folder that drive is. The repository is
# never written.
# Usage: run-dos-demo.sh BUILD_DIR
set -eu
build=${1:-build}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/telward-dos-demo-XXXXXX")

# C:\BBS holds the board's files under the upper-case names a DOS program
# writes, C:\BBS\LOGS the log, C:\BBS\MSGS the message base, C:\TELWARD the
# list. Its GT.CNF names the folders by drive: LO=C:\BBS\LOGS, SM=C:\BBS\MSGS.
c="$scratch/drive_c"
mkdir -p "$c"
cp -R "$build/sample-board-dos/." "$c/"
chmod -R u+w "$c"
mkdir -p "$c/BBS/LOGS"

status=0
TELWARD_DRIVE_C="$c" QWXPATH='C:\TELWARD' GTPATH='C:\BBS' "$build/telward" || status=$?
echo "telward ended with status $status"
echo "Drive C: of the sample DOS board after the run: $c"
printf '  incident log:  %s, that is %s\n' 'C:\BBS\LOGS\TELWARD.LOG' "$c/BBS/LOGS/TELWARD.LOG"
printf '  message base:  %s, that is %s\n' 'C:\BBS\MSGS' "$c/BBS/MSGS/MESSAGE.CTL and $c/BBS/MSGS/GTMSGS/"
