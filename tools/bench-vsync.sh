#!/usr/bin/env bash
# Frame pacing where the swap waits for the display: the runtimes whose swap waits for
# the next refresh on a real display (HGIMG4 with wglSwapIntervalEXT(1), the Linux ones on
# GLX's default interval of 1), run with the suite's vsync model (HSP_TEST_VSYNC, see
# tests/runtimes/launch.sh) at 60, 59.94 and 144 Hz. Each loop draws a frame and swaps
# (redraw 1), then waits with `clawait 16667`, `await 16` or not at all, long enough for
# clawait's deadline to slip a whole refresh at 59.94 Hz. Prints a markdown section for
# docs/benchmarks.md (make bench). Figures, not a test.
# Usage: bench-vsync.sh [RUNTIMES_DIR [RELEASE_DIR [RUNTIME...]]]
#   defaults: build/runtimes, the staged release (tools/release-tree.sh), the runtimes with a
#   vsync model (dish, linux-hgimg4, win32-hgimg4). VSYNC_CPUS=LIST runs each loop under
#   taskset -c LIST; VSYNC_FRAMES=N measures N frames (default 1100).
set -euo pipefail
bench_name=bench-vsync
source "$(dirname "$0")/bench-args.sh"
chosen=("$@")
[ ${#chosen[@]} -gt 0 ] || chosen=(dish linux-hgimg4 win32-hgimg4)
here=$root/tests/runtimes
frames=${VSYNC_FRAMES:-1100} warmup=30 period=16667 rates="60 59.94 144"
cpus=${VSYNC_CPUS:-}
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

# One script per loop: every reading is microseconds since one lap mark (the mark never
# moves), taken as the swap returns and as the frame's wait returns.
vsync_script() { # LOOP (clawait | await | redraw)
  local wait_line=
  case $1 in
    clawait) wait_line="clawait $period" ;;
    await) wait_line="await $((period / 1000))" ;;
  esac
  cat <<EOF
#include "chronolap.as"
	clinit
	dim shown, $frames : dim ended, $frames
	screen 0, 320, 240
	repeat $((warmup + frames))
		redraw 0 : color 255, 255, 255 : boxf : color 0, 0, 0 : pos 8, 8 : mes "frame " + cnt : redraw 1
		s = clpeekv
		$wait_line
		if cnt >= $warmup : shown(cnt - $warmup) = s : ended(cnt - $warmup) = clpeekv
	loop
	repeat $frames : mes "at " + shown(cnt) + " " + ended(cnt) : loop
	end
EOF
}

run_loop() { # RUNTIME LOOP HZ
  local dir="$work/$1-$2-$3"
  mkdir -p "$dir"
  vsync_script "$2" > "$dir/vsync.hsp"
  bash "$here/compile.sh" "$1" "$runtimes" "$release" "$dir" vsync.hsp > "$dir/compile.log" 2>&1 ||
    { echo "bench-vsync: the script does not compile for $1 (see $dir/compile.log)" >&2; return 1; }
  HSP_TEST_VSYNC=$3 timeout -k 10 300 "${pin[@]}" bash "$here/launch.sh" "$1" "$runtimes/$1" "$release" "$dir" vsync.ax 2> "$dir/stderr.txt" ||
    { echo "bench-vsync: $2 at $3 Hz failed on $1: $(tail -n 3 "$dir/stderr.txt")" >&2; return 1; }
}

# A row from a run's readings: the frames' periods (from one wait's return to the next)
# against 16,667 us, and the time between frames reaching the screen (from one swap's
# return to the next) in refreshes of the display.
row() { # RUNTIME LOOP HZ
  awk -v runtime="$1" -v loop="$2" -v hz="$3" -v target=$period -v want=$frames '
    /^at [0-9]+ [0-9]+$/ { n++; s[n] = $2; e[n] = $3 }
    END {
      if (n < want) { printf "| %s | %s | %s | ran short (%d frames) | | | | |\n", runtime, loop, hz, n; exit }
      refresh = 1000000 / hz
      for (i = 2; i <= n; i++) {
        p = e[i] - e[i - 1]; sum += p; d = p - target; if (d < 0) d = -d; if (d <= 500) near++
        if (i == 2 || p < low) low = p; if (p > high) high = p
        g = s[i] - s[i - 1]; gsum += g; k = int(g / refresh + 0.5); gaps[k]++
      }
      m = n - 1; spread = ""
      for (k = 0; k <= 8; k++) if (k in gaps) spread = spread (spread == "" ? "" : ", ") k ": " gaps[k]
      printf "| %s | %s | %s | %.1f | %.1f %% | %d .. %d | %.1f | %s |\n",
        runtime, loop, hz, sum / m, 100 * near / m, low, high, gsum / m, spread
    }'
}

loop_name() { case $1 in clawait) echo "\`clawait $period\`" ;; await) echo "\`await $((period / 1000))\`" ;; redraw) echo "\`redraw 1\` alone" ;; esac; }

table=$(
  for runtime in "${chosen[@]}"; do
    if [ ! -f "$runtimes/$runtime/built" ]; then echo "| $runtime | not built | | | | | | |"; continue; fi
    for hz in $rates; do
      for loop in clawait await redraw; do
        echo "bench-vsync: $runtime, $loop, $hz Hz" >&2
        out=$(run_loop "$runtime" "$loop" "$hz") || out=
        row "$runtime" "$(loop_name $loop)" "$hz" <<< "$out"
      done
    done
  done
)
cat <<EOF
## Frame pacing with vsync (the suite's model of a display)

Run on $(date -u +%Y-%m-%d)${cpus:+, each loop under \`taskset -c $cpus\`}, one run of each.
Reproduce with \`tools/bench-vsync.sh\` (\`VSYNC_CPUS\`, \`VSYNC_FRAMES\`: see its head).

With \`HSP_TEST_VSYNC=HZ\` the runtime's swap (\`SDL_GL_SwapWindow\` on Linux, \`SwapBuffers\`
in win32-hgimg4) returns on the next refresh of a display of HZ, the refreshes falling
on whole multiples of the period on the counter; it sleeps until then. Each loop draws a
frame and swaps with \`redraw 1\`, then waits with its wait ($warmup frames, then $frames
measured ones). A frame's period runs from one wait's return to the next; "on screen"
is the time from one swap's return to the next, and "refreshes apart" counts those gaps
by how many refreshes of the display they span.

| runtime | loop | display, Hz | average period, µs | within ±500 µs of $period | shortest .. longest, µs | on screen, µs apart on average | refreshes apart: frames |
|---|---|---:|---:|---:|---:|---:|---|
$table
EOF
