#!/usr/bin/env bash
# Runs a compiled HSP object on one of our Windows runtimes under Wine, with the release's
# DLLs copied beside the object as a user places them: the console runtime hsp3cl
# (win32-cl, win64-cl) in a console, the GUI runtime hsp3 (win32-gui) in a private Xvfb.
# Usage: launch-windows.sh RUNTIME RUNTIME_DIR RELEASE_DIR WORK_DIR AX [SECONDS SCREENSHOT_PNG]
#   RUNTIME: win32-cl | win64-cl | win32-gui; AX: a file name inside WORK_DIR
#   Exits with the script's status (end N), non-zero (255) after a script error. With
#   SECONDS and SCREENSHOT_PNG (win32-gui only) the script runs that long, the whole screen
#   is saved, then the runtime is stopped: exit 0 if it was still running, else its status.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
usage() { echo "usage: launch-windows.sh RUNTIME RUNTIME_DIR RELEASE_DIR WORK_DIR AX [SECONDS SCREENSHOT_PNG]" >&2; exit 2; }
[ $# -eq 5 ] || [ $# -eq 7 ] || usage
runtime=$1 runtime_dir=$(realpath "$2") release=$(realpath "$3") work=$4 ax=$5
seconds=${6:-} shot=${7:+$(realpath -m "$7")}

case $runtime in
  win32-cl | win64-cl) program=$runtime_dir/hsp3cl.exe ;;
  win32-gui) program=$runtime_dir/hsp3.exe ;;
  *) echo "launch-windows: unknown runtime '$runtime'" >&2; usage ;;
esac
if [ -n "$seconds" ]; then
  [ "$runtime" = win32-gui ] || { echo "launch-windows: $runtime is a console runtime: it takes no SECONDS/SCREENSHOT" >&2; usage; }
  [[ $seconds =~ ^[0-9]+$ ]] || { echo "launch-windows: SECONDS must be a whole number, not '$seconds'" >&2; usage; }
fi
[ -f "$program" ] || { echo "launch-windows: no runtime at $program (build it with build-windows.sh)" >&2; exit 2; }
[ -f "$work/$ax" ] || { echo "launch-windows: no object $work/$ax" >&2; exit 2; }
dlls=("$release"/*.dll)
[ -f "${dlls[0]}" ] || { echo "launch-windows: no DLLs at the top of the release $release" >&2; exit 2; }
cp "${dlls[@]}" "$work/"

# The builds' own prefix; wine-run.sh makes it on first use.
prefix=$(realpath -m "$here/../../build/wineprefix")
wine_run=$here/../../tools/wine-run.sh
cd "$work"
if [ "$runtime" != win32-gui ]; then
  exec bash "$wine_run" "$prefix" "$program" "$ax"
fi

# The GUI runtime needs a display; wine-run.sh takes it away, so this sets Wine up alike
# itself, once the prefix exists.
helper=$runtime_dir/desktop-run.exe
[ -f "$helper" ] || { echo "launch-windows: no $helper (build the runtime with build-windows.sh)" >&2; exit 2; }
[ -f "$prefix/system.reg" ] || bash "$wine_run" "$prefix" cmd /c exit >/dev/null 2>&1 || true
command -v xvfb-run >/dev/null || { echo "launch-windows: xvfb-run is not installed" >&2; exit 2; }
[ -z "$seconds" ] || command -v import >/dev/null || { echo "launch-windows: import (ImageMagick) is not installed" >&2; exit 2; }
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="

# Xvfb has no window manager, and Wine then waits 2 s for each window it hides to be
# withdrawn; `screen` hides the window it resizes. Unmanaged windows skip the wait. The
# setting is kept in the prefix, for hsp3.exe alone.
if ! grep -qF '[Software\\Wine\\AppDefaults\\hsp3.exe\\X11 Driver]' "$prefix/user.reg" 2>/dev/null; then
  env -u DISPLAY wine reg add 'HKCU\Software\Wine\AppDefaults\hsp3.exe\X11 Driver' /v Managed /d N /f >/dev/null 2>&1 ||
    echo "launch-windows: could not set hsp3.exe's windows unmanaged in $prefix" >&2
fi

# Inside the Xvfb. The runtime runs on a Wine desktop of its own (desktop-run.exe): the
# prefix's default desktop may have been opened by a console run, with no display to draw
# on. Run to the end; or run SECONDS from the script's start (the runtime makes the file
# HSPWIN_TEST_STARTED names as the script starts; Wine itself can take seconds to come up),
# save the screen, then stop the runtime (stopping desktop-run.exe ends its job).
# shellcheck disable=SC2016  # expanded by the inner shell, from its arguments
session='
  program=$1 ax=$2 seconds=$3 shot=$4 helper=$5
  desktop=hsptest-$$
  if [ -z "$seconds" ]; then exec wine "$helper" "$desktop" "$program" "$ax"; fi
  started=.hsp-started-$$
  rm -f "$started"
  HSPWIN_TEST_STOP=hold HSPWIN_TEST_STARTED=$started wine "$helper" "$desktop" "$program" "$ax" &
  pid=$!
  now() { echo $(( $(date +%s%N) / 1000000 )); }
  deadline=$(( $(now) + 60000 ))
  while kill -0 "$pid" 2>/dev/null && [ ! -f "$started" ] && [ "$(now)" -lt "$deadline" ]; do sleep 0.05; done
  if [ ! -f "$started" ] && kill -0 "$pid" 2>/dev/null; then
    echo "launch-windows: the script had not started after 60 s; counting from now" >&2
  fi
  deadline=$(( $(now) + seconds * 1000 ))
  while kill -0 "$pid" 2>/dev/null && [ "$(now)" -lt "$deadline" ]; do sleep 0.05; done
  rm -f "$started"
  if kill -0 "$pid" 2>/dev/null; then
    import -window root "$shot" || echo "launch-windows: the screenshot failed" >&2
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    exit 0
  fi
  status=0; wait "$pid" || status=$?
  echo "launch-windows: the runtime ended (status $status) within $seconds s" >&2
  import -window root "$shot" || echo "launch-windows: the screenshot failed" >&2
  exit "$status"
'
exec xvfb-run -a -s "-screen 0 1024x768x24" bash -c "$session" session "$program" "$ax" "$seconds" "$shot" "$helper"
