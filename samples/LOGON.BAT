REM The lines of the board's logon batch that screen the caller on node 1.
REM telward-node1 (beside this file) is the host side; a missing status
REM never reads as a clean one: only the flag it writes lets a caller in.
IF EXIST C:\TELWARD\NODE1.OK DEL C:\TELWARD\NODE1.OK
unix /usr/local/bin/telward-node1
IF ERRORLEVEL 1 GOTO REFUSE
IF NOT EXIST C:\TELWARD\NODE1.OK GOTO REFUSE
DEL C:\TELWARD\NODE1.OK
GOTO PASSED
:REFUSE
ECHO Sorry, this number may not call this board.
REM hang up the caller here, the way your board does
GOTO END
:PASSED
REM the rest of the logon
:END
