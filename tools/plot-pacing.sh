#!/usr/bin/env bash
# Draws docs/pacing.png for `make bench`: each frame's period under `clawait 16667` and under
# `await 16`, on a console, a GUI and a coarse-timer runtime, against the 16,667 µs of a
# frame at 60 fps. It reads the runs tools/bench-pacing.sh keeps (PACING_KEEP), with gnuplot.
# Usage: plot-pacing.sh KEEP_DIR OUT_PNG [RUNTIME_SETTING...]
#   a row per RUNTIME_SETTING, as bench-pacing.sh names the files (default: win32-cl_x
#   win32-gui_x win32-gui-coarse_1), each from its first run; a row with no run is left out.
set -euo pipefail
keep=$1 png=$2; shift 2
rows=("$@"); [ ${#rows[@]} -gt 0 ] || rows=(win32-cl_x win32-gui_x win32-gui-coarse_1)
period=16667 loops="clawait await"
command -v gnuplot >/dev/null || { echo "plot-pacing: no gnuplot (tools/install-deps.sh installs it)" >&2; exit 2; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

# What a row's runtime is, for its title.
describe() { # RUNTIME_SETTING
  case $1 in
    win32-cl_x|win64-cl_x|linux-cl_x) echo "${1%_x}, a console runtime" ;;
    win32-gui_x|win64-gui_x) echo "${1%_x}, a GUI runtime drawing each frame" ;;
    win32-gui-coarse_*) echo "win32-gui-coarse, its timers on the 1/64 s tick" ;;
    *) echo "${1%_x}" ;;
  esac
}
loop_title() { case $1 in clawait) echo "clawait $period" ;; await) echo "await $((period / 1000))" ;; esac; }

# Each row's frames, "frame period" a line per loop, and its y range over both loops (the
# 60 fps line always inside), so the two loops of a runtime read on one scale.
drawn=()
for row in "${rows[@]}"; do
  ok=1
  for loop in $loops; do
    awk '$1 == "period" { print ++n, $2 + 0 }' "$keep/${row}_${loop}_1.txt" > "$work/$row.$loop" 2>/dev/null || :
    [ -s "$work/$row.$loop" ] || ok=0
  done
  if [ $ok = 1 ]; then drawn+=("$row"); else echo "plot-pacing: no run of $row kept in $keep, its row left out" >&2; fi
done
[ ${#drawn[@]} -gt 0 ] || { echo "plot-pacing: nothing to draw; $png not written" >&2; exit 0; }

{
  echo "set terminal pngcairo size 1000,$((60 + 260 * ${#drawn[@]})) font 'sans,10'"
  echo "set encoding utf8"
  echo "set output '$png'"
  echo "set multiplot layout ${#drawn[@]},2 title \"Each frame's period, one run of 300 frames after 30 to warm up; dashed: 16,667 µs, a frame at 60 fps\" font 'sans,12'"
  echo "set xlabel 'frame'; set ylabel 'period, µs'; set xrange [0:301]; set grid ytics lc rgb '#dddddd'"
  echo "set format y '%.0f'; set key off"
  for row in "${drawn[@]}"; do
    range=$(cat "$work/$row".* | awk -v p=$period 'BEGIN { lo = p; hi = p } { if ($2 < lo) lo = $2; if ($2 > hi) hi = $2 }
      END { pad = (hi - lo) * 0.08 + 100; printf "%d:%d", lo - pad, hi + pad }')
    echo "set yrange [$range]"
    for loop in $loops; do
      color='#1f5fbf'; [ $loop = await ] && color='#d9661a'
      echo "set title \"$(describe "$row"): $(loop_title $loop)\""
      # the line first, so that the frames on it stay seen
      echo "plot $period with lines dt 2 lw 1.5 lc rgb 'black', '$work/$row.$loop' using 1:2 with points pt 7 ps 0.45 lc rgb '$color'"
    done
  done
  echo "unset multiplot"
} > "$work/plot.gp"
gnuplot "$work/plot.gp"
echo "plot-pacing: wrote $png (${drawn[*]})"
