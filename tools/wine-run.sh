#!/usr/bin/env bash
# Runs a Windows program, 32- or 64-bit, under Wine in the builds' own prefix: a user's
# Wine setup is never touched, and no Mono or Gecko installer is ever offered.
# Usage: wine-run.sh PREFIX PROGRAM [ARGS...]
set -euo pipefail
prefix=$(realpath -m "$1"); shift
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      echo "wine-run: creating the Wine prefix $prefix" >&2
      # A 64-bit prefix runs the 32-bit programs as well.
      WINEARCH=win64 wineboot -i >/dev/null 2>&1 || true
      wineserver -w || true
    fi
  ) 9>"$prefix.lock"
fi
exec wine "$@"
