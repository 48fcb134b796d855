#!/bin/bash
# The wine prefix the Windows programs run in during the tests:
#   wine_prefix.sh start PREFIX   creates it when missing (the first start
#                                 takes seconds), and keeps a wineserver up
#   wine_prefix.sh stop PREFIX    stops that wineserver
# In the prefix, COMSPEC is whatever the run's environment says (wine's
# registry would otherwise always give cmd.exe), and a crash shows one line
# on standard error instead of a debugger's dump on standard output.
set -euo pipefail
action=$1
export WINEPREFIX=$2
export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
server=$(command -v wineserver || echo /usr/lib/wine/wineserver64)
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
case $action in
start)
  if [ ! -f "$WINEPREFIX/.kurvex-ready" ]; then
    mkdir -p "$WINEPREFIX"
    "$wine" wineboot -i >/dev/null 2>&1
    "$wine" reg delete "$environment" /v ComSpec /f >/dev/null 2>&1 || true
    "$wine" reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' \
      /v Debugger /t REG_SZ /d '' /f >/dev/null 2>&1
    "$server" -w
    touch "$WINEPREFIX/.kurvex-ready"
  fi
  # Already up (a start before without a stop) is as good.
  "$server" -p </dev/null >/dev/null 2>&1 || true
  # The first program in a prefix starts wine's own services, which stay
  # until the server stops and keep the standard streams they got: they
  # get /dev/null here, not the pipes of a test that CTest waits on.
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1
  ;;
stop)
  "$server" -k 2>/dev/null || true
  ;;
esac
