#!/bin/sh
# A node's logon script: screens the caller with TELWARD before the board
# lets them in. Copy it into the node's logon sequence and set the paths for
# your board.

# telward is /usr/bin/telward from the package and /usr/local/bin/telward
# after `make install`; both are on this PATH. Check with: command -v telward
# (installed elsewhere, add its bin folder here).
PATH=/usr/local/bin:/usr/bin:/bin

export QWXPATH=/bbs/node1/telward   # TELWARD.FON; TELWARD.DUP during a run
export GTPATH=/bbs/node1            # gt.cnf, gtuser.bbs, _user.ctl, SCHEDULE.BBS, NODELIST.BBS

# When standard output is the caller's connection, draw on the sysop's
# console instead, so that the caller never sees the screening; and shorten
# the pauses (each list line holds the caller about 1.25 s at scale 1).
# Without a console the run draws nothing and does not pause.
#export TELWARD_TERMINAL=/dev/tty1
#export TELWARD_DELAY_SCALE=0.1

telward
status=$?
# 1: the caller's number is on the list. 2: the screening failed or could
# not start (a setting is missing). 127: telward was not found on PATH. All
# of them refuse the caller.
if [ "$status" -ge 1 ]; then
  echo "Sorry, this number may not call this board."
  exit 1
fi
