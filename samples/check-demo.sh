#!/bin/sh
# Runs telward-check on a scratch copy of the sample board; the repository
# is never written. Usage: check-demo.sh BUILD_DIR [telward-check arguments]
set -eu
build=${1:-build}
[ $# -gt 0 ] && shift
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/telward-check-XXXXXX")

mkdir -p "$scratch/board" "$scratch/program" "$scratch/logs" "$scratch/msgs/GTMSGS"
cp "$here/board/gtuser.bbs" "$here/board/SCHEDULE.BBS" "$here/board/NODELIST.BBS" "$scratch/board/"
cp "$here/program/TELWARD.FON" "$scratch/program/"
"$build/make_sample_board" "$here" "$scratch"
printf 'LO=%s\r\nSM=%s\r\n' "$scratch/logs" "$scratch/msgs" > "$scratch/board/gt.cnf"

status=0
QWXPATH="$scratch/program" GTPATH="$scratch/board" "$build/telward-check" "$@" || status=$?
rm -rf "$scratch"
exit $status
