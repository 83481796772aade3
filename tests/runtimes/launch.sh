#!/usr/bin/env bash
# Runs a compiled HSP object on one runtime of the table, as a user places things: under
# Wine the release's DLLs beside the object, on Linux the release's libchronolap.so for
# the runtime's architecture on the library path (where dlopen looks), natively or under
# qemu-user. A GUI runtime runs in a private Xvfb (HSP3Dish on Mesa's software GL, a
# Windows one on a Wine desktop of its own); a timed run is the same for every GUI runtime.
# What the runtime prints comes out with LF line ends (the Windows runtimes write CRLF).
# Usage: launch.sh RUNTIME RUNTIME_DIR RELEASE_DIR WORK_DIR AX [SECONDS SCREENSHOT_PNG]
#   AX: a file in WORK_DIR, run with WORK_DIR as the current folder. Exits with the
#   script's status (end N), non-zero after a script error. With SECONDS (GUI runtimes
#   only) the script runs that long from its first statement, the screen is saved, then
#   the runtime is stopped: exit 0 if it was still running, else its status.
#   HSP_TEST_VSYNC=HZ (60, 59.94, 144, ...): a Linux GUI runtime's swap returns on the
#   next refresh of a display of HZ (linux/vsync_model.c, preloaded); win32-hgimg4 reads
#   the same variable (windows/vsync_model.cpp).
#        launch.sh --timed SECONDS SCREENSHOT_PNG COMMAND...
#   the timed run's own part, which launch.sh starts inside the Xvfb.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/runtime-table.sh"
usage() {
  echo "usage: launch.sh RUNTIME RUNTIME_DIR RELEASE_DIR WORK_DIR AX [SECONDS SCREENSHOT_PNG]" >&2
  echo "       launch.sh --timed SECONDS SCREENSHOT_PNG COMMAND...   (inside the Xvfb)" >&2
  exit 2
}

# The timed run, inside the Xvfb: the runtime's test build makes the file HSP_TEST_STARTED
# names as the script starts (Wine can take seconds to come up), and with HSP_TEST_STOP=hold
# a stopped script keeps its window up, as upstream's runtimes do, until it is ended here.
if [ "${1:-}" = --timed ]; then
  [ $# -ge 4 ] || usage
  seconds=$2 shot=$3; shift 3
  started=$PWD/.hsp-started-$$
  rm -f "$started"
  HSP_TEST_STOP=hold HSP_TEST_STARTED=$started "$@" </dev/null &
  pid=$!
  running() {
    local state
    kill -0 "$pid" 2>/dev/null || return 1
    read -r _ _ state _ 2>/dev/null < "/proc/$pid/stat" || return 1
    [ "$state" != Z ]
  }
  now() { echo $(( $(date +%s%N) / 1000000 )); }
  deadline=$(( $(now) + 60000 ))
  while running && [ ! -f "$started" ] && [ "$(now)" -lt "$deadline" ]; do sleep 0.05; done
  if [ ! -f "$started" ] && running; then
    echo "launch: the script had not started after 60 s; counting from now" >&2
  fi
  deadline=$(( $(now) + seconds * 1000 ))
  while running && [ "$(now)" -lt "$deadline" ]; do sleep 0.05; done
  rm -f "$started"
  if running; then
    import -window root "$shot" || echo "launch: the screenshot failed" >&2
    # SDL turns SIGTERM into a quit event; ending desktop-run.exe ends its job.
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do running || break; sleep 0.1; done
    if running; then
      echo "launch: the runtime did not end on SIGTERM; killing it" >&2
      kill -KILL "$pid" 2>/dev/null || true
    fi
    wait "$pid" 2>/dev/null || true
    exit 0
  fi
  status=0; wait "$pid" || status=$?
  echo "launch: the runtime ended by itself (status $status) within $seconds s" >&2
  import -window root "$shot" || echo "launch: the screenshot failed" >&2
  exit "$status"
fi

[ $# -eq 5 ] || [ $# -eq 7 ] || usage
runtime=$1 runtime_dir=$(realpath "$2") release=$(realpath "$3") work=$(realpath "$4") ax=$5
seconds=${6:-} shot=${7:+$(realpath -m "$7")}
runtime_row "$runtime" || usage
program=$runtime_dir/$rt_program
if [ -n "$seconds" ]; then
  [ "$rt_kind" = gui ] || { echo "launch: $runtime is a console runtime: it takes no SECONDS/SCREENSHOT" >&2; usage; }
  [[ $seconds =~ ^[1-9][0-9]*$ ]] || { echo "launch: SECONDS must be a whole number above 0, not '$seconds'" >&2; usage; }
  mkdir -p "$(dirname "$shot")" && rm -f "$shot"
fi
[ -f "$program" ] || { echo "launch: no runtime at $program (see $runtime_dir/build.log)" >&2; exit 2; }
[ -f "$work/$ax" ] || { echo "launch: no object $work/$ax" >&2; exit 2; }
cd "$work"
# What a runtime loads from the current folder (HGIMG4's res/: its shaders and font) goes
# beside the object, as its users keep it.
if [ -d "$runtime_dir/res" ]; then
  rm -rf "$work/res" && cp -R "$runtime_dir/res" "$work/res"
fi

# run: the runtime at work, its output as it writes it. The console runs take its place.
run() {
  set -e
  local command=() wine_run=$here/../../tools/wine-run.sh lib helper
  # What runs: the command line, and for a GUI runtime what the Xvfb session needs first.
  if [ "$rt_platform" = windows ]; then
    # What the release has (a case may run without a DLL, as a user who did not copy it).
    for dll in "$release"/*.dll; do [ ! -f "$dll" ] || cp "$dll" "$work/"; done
    [ "$rt_kind" = gui ] || exec bash "$wine_run" "$program" "$ax"
    # The prefix's default desktop may have been opened by a console run, with no display
    # to draw on: each GUI run has a desktop of its own (desktop-run.exe).
    helper=$runtime_dir/desktop-run.exe
    [ -f "$helper" ] || { echo "launch: no $helper (see $runtime_dir/build.log)" >&2; exit 2; }
    command=(bash "$wine_run" --display "$helper" "hsptest-$$" "$program" "$ax")
  else
    lib=$release/linux/$rt_arch
    [ -d "$lib" ] || { echo "launch: no $lib in the release" >&2; exit 2; }
    if [ "$rt_emulator" != - ]; then
      # qemu -L / keeps paths unmapped: the ARM program takes its loader and libraries from
      # Debian's multiarch folders; -E sets the variable for the ARM program only (the host's
      # loader, which starts qemu, never sees ARM libraries). QEMU_LD_PREFIX would undo -L.
      unset QEMU_LD_PREFIX
      exec "$rt_emulator" -L / -E LD_LIBRARY_PATH="$lib" "$program" "$ax"
    fi
    [ "$rt_kind" = gui ] || LD_LIBRARY_PATH=$lib exec "$program" "$ax"
    [ -f "$runtime_dir/ipaexg.ttf" ] || { echo "launch: no ipaexg.ttf beside $program" >&2; exit 2; }
    # SDL's X11 driver on Xvfb, Mesa's software rasteriser, SDL's silent audio (there is no
    # sound device); only the runtime gets the release's library folder.
    export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe
    command=(env LD_LIBRARY_PATH="$lib" "$program" "$ax")
    # HSP_TEST_VSYNC=HZ: the swap returns on the next refresh of a display of HZ.
    if [ -n "${HSP_TEST_VSYNC:-}" ]; then
      [ -f "$runtime_dir/vsync_model.so" ] || { echo "launch: no vsync_model.so beside $program" >&2; exit 2; }
      command=(env LD_LIBRARY_PATH="$lib" LD_PRELOAD="$runtime_dir/vsync_model.so" "$program" "$ax")
    fi
  fi

  for tool in xvfb-run Xvfb xauth ${seconds:+import}; do
    command -v "$tool" >/dev/null || { echo "launch: $tool is not installed" >&2; exit 2; }
  done
  unset WAYLAND_DISPLAY DISPLAY XAUTHORITY
  # 24-bit for GL. xvfb-run -a takes the first free display from a random start, so that
  # parallel runs seldom collide (it tries the next one when they do). Its own process group
  # lets us end Xvfb and the runtime together if we are stopped ourselves.
  inner=("${command[@]}")
  [ -z "$seconds" ] || inner=(bash "$here/launch.sh" --timed "$seconds" "$shot" "${command[@]}")
  setsid xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" "${inner[@]}" </dev/null &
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
}

# The line ends made LF here, once. The filter outlives a stop of the run (it ignores the
# signal), so that what the runtime printed before it still reaches the log.
set +e
run | (trap '' TERM INT HUP; exec tr -d '\r')
exit "${PIPESTATUS[0]}"
