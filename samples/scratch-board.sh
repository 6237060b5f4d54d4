#!/bin/sh
# Copies the sample board to a new scratch folder, writes its binary files
# and its configuration with absolute paths, and prints the folder.
# Usage: scratch-board.sh BUILD_DIR PREFIX
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/$2-XXXXXX")

mkdir -p "$scratch/board" "$scratch/program" "$scratch/logs" "$scratch/msgs/GTMSGS"
cp "$here/board/gtuser.bbs" "$here/board/SCHEDULE.BBS" "$here/board/NODELIST.BBS" "$scratch/board/"
cp "$here/program/TELWARD.FON" "$scratch/program/"
"$build/make_sample_board" "$here" "$scratch"
printf 'LO=%s\r\nSM=%s\r\n' "$scratch/logs" "$scratch/msgs" > "$scratch/board/gt.cnf"
echo "$scratch"
