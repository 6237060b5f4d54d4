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

# On most boards this script's standard output and standard error are the
# caller's connection. The screening is drawn on the sysop's console instead,
# so that the caller never sees it, with shorter pauses (each list line holds
# the caller about 1.25 s at scale 1). When the console cannot be opened the
# run says why in the errors file and screens the caller without drawing.
export TELWARD_TERMINAL=/dev/tty1   # the sysop's console, or a pane's /dev/pts/N
export TELWARD_DELAY_SCALE=0.2

# Stop messages and set-up warnings go to a file the sysop reads, never to
# the caller's line, where they would show the board's paths to the caller.
# The node's user must be able to append to it: when the shell cannot open
# it, telward does not run and the caller is refused (try it once by hand).
errors=/bbs/logs/telward.errors

telward </dev/null >/dev/null 2>>"$errors"
status=$?
# 1: the caller's number is on the list. 2: the screening failed or could
# not start (a setting is missing). 127: telward was not found on PATH. All
# of them refuse the caller.
if [ "$status" -ge 1 ]; then
  echo "Sorry, this number may not call this board."
  exit 1
fi
