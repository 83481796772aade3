#!/usr/bin/env bash
# What a game runtime's first frames cost the script, before any wait: the runtimes that
# draw only at redraw 1 (HSP3Dish, HGIMG4) make their font's and textures' resources as a
# script first uses them, so the first frame of a loop can outlast its period whatever
# paces it. Each step of the first two frames is timed with the lap timer: the window
# cleared, the first mes, the first texture (an image loaded with celload, copied in with
# gcopy), the swap (redraw 1). Prints a markdown section for docs/benchmarks.md (make bench).
# Usage: bench-first-frames.sh [RUNTIMES_DIR [RELEASE_DIR [RUNTIME...]]]
#   defaults: build/runtimes, the staged release, every HSP3Dish and HGIMG4 runtime of the
#   table. FIRST_RUNS=N runs each N times (default 3; the median is given); FIRST_CPUS=LIST
#   runs each under taskset -c LIST. Figures, not a test.
set -euo pipefail
bench_name=bench-first-frames
source "$(dirname "$0")/bench-args.sh"
here=$root/tests/runtimes
source "$here/runtime-table.sh"
chosen=("$@")
[ ${#chosen[@]} -gt 0 ] || mapfile -t chosen < <({ echo dish; runtimes_with hsp3dish; runtimes_with hgimg4; })
runs=${FIRST_RUNS:-3} cpus=${FIRST_CPUS:-}
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
steps="clear mes texture swap"
command -v convert >/dev/null || { echo "bench-first-frames: ImageMagick's convert is not installed" >&2; exit 2; }
convert -size 64x64 xc:red "$work/texture.png"

cat > "$work/first.hsp" <<'EOF'
#include "chronolap.as"
	clinit
	dim took, 8
	celload "texture.png", 1
	gsel 0
	repeat 2
		at = cnt * 4
		cllap x
		redraw 0 : color 255, 255, 255 : boxf
		cllap t : took(at) = t
		color 0, 0, 0 : pos 8, 8 : mes "frame " + cnt
		cllap t : took(at + 1) = t
		pos 100, 100 : gcopy 1, 0, 0, 64, 64
		cllap t : took(at + 2) = t
		redraw 1
		cllap t : took(at + 3) = t
	loop
	repeat 2
		mes "clear " + cnt + " " + took(cnt * 4)
		mes "mes " + cnt + " " + took(cnt * 4 + 1)
		mes "texture " + cnt + " " + took(cnt * 4 + 2)
		mes "swap " + cnt + " " + took(cnt * 4 + 3)
	loop
	end
EOF

# The median of each step over the runs, "STEP FRAME MEDIAN" a line.
medians() {
  awk '$1 ~ /^(clear|mes|texture|swap)$/ && NF == 3 { k = $1 " " $2; n[k]++; v[k, n[k]] = $3 }
    END { for (k in n) { m = n[k]
      for (i = 2; i <= m; i++) { t = v[k, i]; for (j = i - 1; j >= 1 && v[k, j] > t; j--) v[k, j + 1] = v[k, j]; v[k, j + 1] = t }
      print k, (m % 2 ? v[k, (m + 1) / 2] : int((v[k, m / 2] + v[k, m / 2 + 1]) / 2)) } }'
}

rows=$(
  for runtime in "${chosen[@]}"; do
    if [ ! -f "$runtimes/$runtime/built" ]; then echo "| $runtime | not built | | | | | | | |"; continue; fi
    : > "$work/$runtime.txt"
    for r in $(seq "$runs"); do
      echo "bench-first-frames: $runtime, run $r of $runs" >&2
      dir=$work/$runtime-$r; mkdir -p "$dir"; cp "$work/first.hsp" "$work/texture.png" "$dir/"
      bash "$here/compile.sh" "$runtime" "$runtimes" "$release" "$dir" first.hsp > "$dir/compile.log" 2>&1 || continue
      timeout -k 10 120 "${pin[@]}" bash "$here/launch.sh" "$runtime" "$runtimes/$runtime" "$release" "$dir" first.ax \
        >> "$work/$runtime.txt" 2> "$dir/stderr.txt" || true
    done
    medians < "$work/$runtime.txt" > "$work/$runtime.medians"
    line="| $runtime"
    for frame in 0 1; do
      for step in $steps; do line+=" | $(awk -v k="$step $frame" '$1 " " $2 == k { print $3 }' "$work/$runtime.medians")"; done
    done
    echo "$line |"
  done
)
cat <<EOF
## The first frames of a game runtime

Run on $(date -u +%Y-%m-%d), $runs runs of each${cpus:+, each under \`taskset -c $cpus\`}; the median of each
step. Reproduce with \`tools/bench-first-frames.sh\`.

A script that loads a 64 × 64 image (\`celload\`) and then draws two frames, each step
timed with the lap timer, in µs: the window cleared (\`redraw 0\`, \`boxf\`), a \`mes\`,
the image copied in (\`gcopy\`, the first use of its texture), the swap (\`redraw 1\`). No wait runs between
them: this is the runtime's own cost of a frame the script draws.

| runtime | 1st: clear | 1st: \`mes\` | 1st: texture | 1st: \`redraw 1\` | 2nd: clear | 2nd: \`mes\` | 2nd: texture | 2nd: \`redraw 1\` |
|---|---:|---:|---:|---:|---:|---:|---:|---:|
$rows
EOF
