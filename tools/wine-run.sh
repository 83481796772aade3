#!/usr/bin/env bash
# Runs a Windows program, 32- or 64-bit, under Wine in the builds' own prefix, build/wineprefix
# (its path is set here alone; a benchmark lane may give a copy of it, WINE_RUN_PREFIX, for
# a wineserver of its own): a user's Wine setup is never touched, and no Mono or Gecko
# installer is ever offered. A program runs without a display, as the tests and tools want,
# or with --display on the one it is given (the runtime suite's Xvfb).
# Usage: wine-run.sh [--display] PROGRAM [ARGS...]
set -euo pipefail
prefix=${WINE_RUN_PREFIX:-$(cd "$(dirname "$0")/.." && pwd)/build/wineprefix}
display=0
if [ "${1:-}" = --display ]; then display=1; shift; fi
[ $# -ge 1 ] || { echo "usage: wine-run.sh [--display] PROGRAM [ARGS...]" >&2; exit 2; }
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      echo "wine-run: creating the Wine prefix $prefix" >&2
      # A 64-bit prefix runs the 32-bit programs as well.
      WINEARCH=win64 env -u DISPLAY wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
    fi
  ) 9>"$prefix.lock"
fi
if [ $display = 0 ]; then
  unset DISPLAY
else
  # Xvfb has no window manager, and Wine then waits 2 s for each window it hides to be
  # withdrawn (`screen` hides the window it resizes); unmanaged windows skip the wait. Set
  # once in the prefix.
  key='Software\Wine\X11 Driver'
  if ! grep -qF "[${key//\\/\\\\}]" "$prefix/user.reg" 2>/dev/null; then
    env -u DISPLAY wine reg add "HKCU\\$key" /v Managed /d N /f >/dev/null 2>&1 ||
      echo "wine-run: could not leave windows unmanaged in $prefix" >&2
  fi
fi
exec wine "$@"
