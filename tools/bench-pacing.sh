#!/usr/bin/env bash
# Frame pacing on the real HSP runtimes of tests/runtimes/runtimes.txt: 300 frames of
# `clawait 16667` beside 300 of `await 16`, each frame's period and the run's first wait
# taken with the lap timer and the loop's CPU time read by the script itself; prints a
# markdown section for docs/benchmarks.md (make bench).
# Usage: bench-pacing.sh [RUNTIMES_DIR [RELEASE_DIR [RUNTIME...]]]
#   defaults: build/runtimes, the staged release of this version (tools/release-tree.sh) and
#   every runtime of the table; runtimes not built there are listed as not built. Figures,
#   not a test: nothing here passes or fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runtimes=$(realpath "${1:-$root/build/runtimes}")
release=$(realpath -m "${2:-$(bash "$root/tools/release-tree.sh")}")
[ -d "$release/common" ] || { echo "bench-pacing: no staged release at $release (make release)" >&2; exit 2; }
shift $(($# < 2 ? $# : 2))
only=" $* "   # the runtimes asked for, or all
here=$root/tests/runtimes
source "$here/runtime-table.sh"
frames=300 warmup=30 period=16667
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

# For one release the previous release's clawait runs beside this one's, so the change
# shows: its module, from that release's commit, renamed so both can be compiled.
previous=87659e0 previous_name=1.2.0
previous_module=$(git -C "$root" show "$previous:hsp/common/chronolap.as" 2>/dev/null |
  awk '/^#module chronolap_pacing/ { on = 1 } on { print } on && /^#global/ { exit }' |
  sed 's/^#module chronolap_pacing/#module chronolap_pacing_previous/; s/^#deffunc clawait /#deffunc clawait_previous /') || true

# One script per loop. The frames before the measured ones let a GUI runtime create its
# window and GL context; the pacing's deadline runs on through them. The run's first wait
# comes first of all and is timed on its own, from just before it: a runtime may treat
# the first await of a run apart (the Windows GUI runtimes' lasts 5 ms longer), and a
# script that starts by opening its window no longer meets it in its frames.
# CPU time comes from the process itself (clock() on Linux, GetProcessTimes on Windows),
# so Xvfb, qemu's start-up and the printing afterwards stay out of it. Under Wine the
# runtime's message checks are calls into wineserver, whose CPU time is not the process's.
pacing_script() { # MODE (clawait | await | previous) GUI (0 | 1)
  local wait_line="clawait $period"
  [ "$1" = await ] && wait_line="await $((period / 1000))"
  [ "$1" = previous ] && wait_line="clawait_previous $period"
  cat <<EOF
#include "chronolap.as"
$( [ "$1" = previous ] && printf '%s\n' "$previous_module" )
#module benchcpu
; cputicks() counts CPU time in units of 1 / cpuunit us; the difference of two readings,
; taken as an int, is exact for the loop's few seconds.
#ifdef _hsplinux
#uselib "libc.so.6"
#cfunc processclock "clock"
#define global cpuunit 1        ; CLOCKS_PER_SEC is 10^6
#defcfunc cputicks
	return processclock()
#else
#uselib "kernel32.dll"
#func processtimes "GetProcessTimes" int, var, var, var, var
#define global cpuunit 10       ; 100 ns units
#defcfunc cputicks
	dim created, 2 : dim ended, 2 : dim kernel, 2 : dim user, 2
	processtimes -1, created, ended, kernel, user    ; -1: this process
	return kernel(0) + user(0)  ; the low words: their difference is the time that passed
#endif
#global
	clinit
	dim lap, $frames
	cllap x
	$wait_line
	cllap first
$( [ "$2" = 1 ] && printf '\tscreen 0, 320, 240\n' )
	repeat $((warmup + frames))
		if cnt = $warmup : cpu = cputicks() : cllap x
$( [ "$2" = 1 ] && printf '\t\tredraw 0 : color 255, 255, 255 : boxf : color 0, 0, 0 : pos 8, 8 : mes "frame " + cnt : redraw 1\n' )
		$wait_line
		if cnt >= $warmup : cllap t : lap(cnt - $warmup) = t
	loop
	cpu = (cputicks() - cpu) / cpuunit
	mes "cpu " + cpu
	mes "first " + first
	repeat $frames : mes "period " + lap(cnt) : loop
	end
EOF
}

# Compiles SCRIPT for RUNTIME as its users would and runs it, both as the case suite does
# (compile.sh, launch.sh); the printed lines go to stdout, nothing on failure.
run_script() { # RUNTIME NAME
  local runtime=$1 name=$2 dir="$work/$1-$2"
  mkdir -p "$dir"
  cp "$work/$name.hsp" "$dir/"
  bash "$here/compile.sh" "$runtime" "$runtimes" "$release" "$dir" "$name.hsp" > "$dir/compile.log" 2>&1 ||
    { echo "bench-pacing: $name does not compile for $runtime (see $dir/compile.log)" >&2; return 1; }
  timeout -k 10 120 bash "$here/launch.sh" "$runtime" "$runtimes/$runtime" "$release" "$dir" "$name.ax" 2> "$dir/stderr.txt" ||
    { echo "bench-pacing: $name failed on $runtime: $(tail -n 3 "$dir/stderr.txt")" >&2; return 1; }
}

# One table row from a run's lines: average, its distance from the period, the share
# within 500 us, the extremes, the first wait, CPU per second of loop.
row() { # RUNTIME LOOP
  awk -v runtime="$1" -v loop="$2" -v target=$period -v want=$frames '
    /^cpu / { cpu = $2 }
    /^first / { first = $2 }
    /^period / { p = $2; n++; sum += p; d = p - target; if (d < 0) d = -d; if (d <= 500) near++
                 if (n == 1 || p < low) low = p; if (p > high) high = p }
    END {
      if (n != want) { printf "| %s | %s | %d of %d frames ran | | | | |\n", runtime, loop, n, want; exit }
      avg = sum / n
      printf "| %s | %s | %.1f (%+.3f %%) | %.1f %% | %d .. %d | %d (%+d) | %.0f ms/s (%.1f %%) |\n",
        runtime, loop, avg, 100 * (avg - target) / target, 100 * near / n, low, high,
        first, first - target, 1000 * cpu / sum, 100 * cpu / sum
    }'
}

loops="clawait await"
[ -n "$previous_module" ] && loops="clawait previous await"
for loop in $loops; do
  pacing_script $loop 0 > "$work/pace_$loop.hsp"
  pacing_script $loop 1 > "$work/pace_${loop}_gui.hsp"
done

table() { # SUFFIX RUNTIME...
  local suffix=$1 runtime loop out; shift
  echo "| runtime | loop | average period, µs | within ±500 µs of $period | shortest .. longest, µs | first wait, µs | CPU per second of loop |"
  echo "|---|---|---:|---:|---:|---:|---:|"
  for runtime in "$@"; do
    [ "$only" = "  " ] || [[ $only == *" $runtime "* ]] || continue
    if [ ! -f "$runtimes/$runtime/built" ]; then echo "| $runtime | not built | | | | | |"; continue; fi
    for loop in $loops; do
      echo "bench-pacing: $runtime, $loop" >&2
      case $loop in
        clawait) name="\`clawait $period\`" ;;
        previous) name="\`clawait $period\`, $previous_name" ;;
        await) name="\`await $((period / 1000))\`" ;;
      esac
      if out=$(run_script "$runtime" "pace_$loop$suffix"); then
        row "$runtime" "$name" <<< "$out"
      else
        echo "| $runtime | $loop: did not run | | | | | |"
      fi
    done
  done
}

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
console=$(table "" $(runtimes_with console))
gui=$(table _gui $(runtimes_with gui))
cat <<EOF
## Frame pacing: \`clawait\` against \`await\`

Run on $(date -u +%Y-%m-%d), CPU: ${cpu:-unknown}, $(nproc) cores, $(wine --version 2>/dev/null || echo "no Wine").
Reproduce with \`tools/bench-pacing.sh\`.

Each loop runs $warmup frames, then $frames measured ones; a frame's period is the lap
timer's lap from one return of the wait to the next, against one frame at 60 fps,
$period µs. The first wait is the run's first \`clawait $period\` or \`await $((period / 1000))\`,
before the script does anything else, from just before it to its return (and its
distance from the period). The CPU column is the runtime process's own CPU time over the
measured frames, per second of loop (and as a share of one core). The ARM runtimes run
under qemu-user, the Windows ones under Wine; under Wine each message check of the
runtime is also a call into wineserver, whose CPU time is not counted here. The rows
marked $previous_name run the clawait of release $previous_name (commit $previous) in the same
run, for comparison. win32-cl-tick is win32-cl with \`GetTickCount\` in Windows' 1/64 s
steps, which Wine does not have and the console runtime's \`await\` counts on.

### Console runtimes

$console

### GUI runtimes (each frame clears the window and draws a line of text)

$gui
EOF
