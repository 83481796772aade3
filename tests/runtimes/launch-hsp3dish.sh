#!/usr/bin/env bash
# Runs a compiled HSP object on our hsp3dish build (the Linux GUI runtime) under a private
# Xvfb, rendered by Mesa's software GL, with the release's x86-64 libchronolap.so on the
# library path, where the runtime's dlopen looks for it.
# Usage: launch-hsp3dish.sh RUNTIME RUNTIME_DIR RELEASE_DIR WORK_DIR AX [SECONDS SCREENSHOT_PNG]
#   RUNTIME: dish; AX: a file name inside WORK_DIR, run with WORK_DIR as the current folder.
#   Without SECONDS: runs the script to its end and exits with its status (end N; non-zero
#   after a script error, whose report is on stderr). With SECONDS: runs it that long,
#   saves a screenshot of the whole screen, then ends it; exits 0 if it was still running
#   or had ended normally, else with the runtime's status.
set -euo pipefail
usage() { echo "usage: launch-hsp3dish.sh RUNTIME RUNTIME_DIR RELEASE_DIR WORK_DIR AX [SECONDS SCREENSHOT_PNG]" >&2; exit 2; }

# The part that runs inside xvfb-run (DISPLAY is set): see the end of this file.
if [ "${1:-}" = --inside-xvfb ]; then
  shift
  program=$1 lib=$2 work=$3 ax=$4 seconds=${5:-} png=${6:-}
  cd "$work"
  # Only the runtime gets the release's library folder (Xvfb and import need none of it).
  export LD_LIBRARY_PATH=$lib
  [ -n "$seconds" ] || exec "$program" "$ax" </dev/null

  # A stopped script keeps its window up, as upstream's hsp3dish does, until we end it.
  HSPDISH_TEST_STOP=hold "$program" "$ax" </dev/null &
  pid=$!
  running() {
    local state
    kill -0 "$pid" 2>/dev/null || return 1
    read -r _ _ state _ 2>/dev/null < "/proc/$pid/stat" || return 1
    [ "$state" != Z ]
  }
  deadline=$(( $(date +%s%N) / 1000000 + seconds * 1000 ))
  while running && [ $(( $(date +%s%N) / 1000000 )) -lt "$deadline" ]; do sleep 0.1; done

  if running; then
    import -window root "$png" || echo "launch-hsp3dish: the screenshot failed" >&2
    # SDL turns SIGTERM into a quit event: the runtime closes its window and exits.
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do running || break; sleep 0.1; done
    if running; then
      echo "launch-hsp3dish: the runtime did not end on SIGTERM; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
    exit 0
  fi
  status=0
  wait "$pid" || status=$?
  # It ended by itself within SECONDS: the screen shows what is left of it (no window).
  import -window root "$png" || echo "launch-hsp3dish: the screenshot failed" >&2
  echo "launch-hsp3dish: the runtime ended by itself (status $status) before $seconds s" >&2
  exit "$status"
fi

[ $# -eq 5 ] || [ $# -eq 7 ] || usage
runtime=$1 runtime_dir=$(realpath "$2") release=$(realpath "$3") work=$(realpath "$4") ax=$5
seconds=${6:-} png=
[ "$runtime" = dish ] || { echo "launch-hsp3dish: unknown runtime '$runtime' (dish)" >&2; usage; }
if [ $# -eq 7 ]; then
  if ! [[ $seconds =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
    echo "launch-hsp3dish: SECONDS must be a whole number above 0" >&2
    usage
  fi
  png=$(realpath -m "$7")
  mkdir -p "$(dirname "$png")"
  rm -f "$png"
fi
program=$runtime_dir/hsp3dish
lib=$release/linux/x86_64
[ -x "$program" ] || { echo "launch-hsp3dish: no runtime at $program (build it with build-hsp3dish.sh)" >&2; exit 2; }
[ -f "$runtime_dir/ipaexg.ttf" ] || { echo "launch-hsp3dish: no $runtime_dir/ipaexg.ttf beside the runtime" >&2; exit 2; }
[ -f "$lib/libchronolap.so" ] || { echo "launch-hsp3dish: no $lib/libchronolap.so in the release" >&2; exit 2; }
[ -f "$work/$ax" ] || { echo "launch-hsp3dish: no object $work/$ax" >&2; exit 2; }
for tool in xvfb-run Xvfb xauth ${png:+import}; do
  command -v "$tool" >/dev/null || { echo "launch-hsp3dish: $tool is not installed" >&2; exit 2; }
done

# The X11 video driver on Xvfb, Mesa's software rasteriser, SDL's silent audio driver
# (there is no sound device), and no desktop session variables from the caller.
unset WAYLAND_DISPLAY DISPLAY XAUTHORITY
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe

# The screen is as big as hsp3dish's default window, 24-bit for GL. xvfb-run -a takes
# the first free display from a random start, so that parallel runs seldom collide (it
# tries the next one when they do). Its own process group lets us end Xvfb and the
# runtime together if we are stopped ourselves.
here=$(cd "$(dirname "$0")" && pwd)
setsid xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 640x480x24" \
  bash "$here/launch-hsp3dish.sh" --inside-xvfb "$program" "$lib" "$work" "$ax" ${seconds:+"$seconds" "$png"} &
child=$!
# shellcheck disable=SC2317  # called by the trap
stop_all() {
  kill -TERM -- "-$child" 2>/dev/null || true
  sleep 2
  kill -KILL -- "-$child" 2>/dev/null || true
  exit 143
}
trap stop_all TERM INT HUP
status=0
wait "$child" || status=$?
exit "$status"
