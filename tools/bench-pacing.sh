#!/usr/bin/env bash
# Frame pacing on the real HSP runtimes of tests/runtimes/runtimes.txt: 300 frames of
# `clawait 16667` beside 300 of `await 16`, each frame's period and the run's first wait
# taken with the lap timer and the loop's CPU time read by the script itself, several runs
# of each taken in turn, win32-gui-fine at each interrupt period and win32-gui-coarse in
# each form of its coarse waits; the rows of other_rows below at the other periods too,
# each beside `await` of its nearest whole milliseconds; then win32-gui-coarse's timers
# turned coarse for a spell in the middle of a run, in each form, and each part of it
# apart; then the longest stretch without the runtime's turn on the Windows GUI rows of
# other_rows. The previous release's clawait runs beside this one's throughout. Prints a
# markdown section for docs/benchmarks.md (make bench).
# Usage: bench-pacing.sh [RUNTIMES_DIR [RELEASE_DIR [RUNTIME...]]]
#   defaults: build/runtimes, the staged release of this version (tools/release-tree.sh) and
#   every runtime of the table; runtimes not built there are listed as not built. Figures,
#   not a test: nothing here passes or fails.
#   PACING_RUNS=N runs each loop N times (default 3); PACING_CPUS=LIST runs everything in
#   one lane under taskset -c LIST (the runtime, and Xvfb or Wine's server if the run starts
#   them); PACING_LANES=N runs the rows in N lanes side by side (default: one per two cores,
#   six at most), each under taskset on two cores of its own with a Wine prefix and server
#   of its own; PACING_KEEP=DIR keeps each 16667 run's printed lines there as
#   RUNTIME_SETTING_LOOP_RUN.txt (SETTING x for a runtime of one), for tools/plot-pacing.sh,
#   and the figures the bounds are read from as bounds.txt.
set -euo pipefail
bench_name=bench-pacing
source "$(dirname "$0")/bench-args.sh"
only=" $* "   # the runtimes asked for, or all
here=$root/tests/runtimes
source "$here/runtime-table.sh"
period=16667 frames=300 warmup=30
runs=${PACING_RUNS:-3} cpus=${PACING_CPUS:-} keep=${PACING_KEEP:-}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "bench-pacing: PACING_RUNS must be a whole number above 0" >&2; exit 2; }
cores=$(nproc) lanes_most=6 lane_cores=2
lanes=${PACING_LANES:-$(( cores / lane_cores < lanes_most ? cores / lane_cores : lanes_most ))}
[ -z "$cpus" ] || lanes=1
[[ $lanes =~ ^[1-9][0-9]*$ ]] || lanes=1
# The edges run: fine timers, then coarse ones for a spell, then fine again, in ms from the
# end of its warm-up; the frames to cover them all.
coarse_runtime=win32-gui-coarse spell_from=2000 spell_to=5000 edge_frames=540
tick=15625 pin=()
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

# The rows also measured at other_periods (144 Hz, 120 Hz, 30 fps, 10 fps), one a line:
# RUNTIME@SETTING (- for a runtime of one setting), then its periods if not all of them.
# A row is a fine one unless it is the coarse runtime's. Adding a row is one line.
other_periods="6944 8333 33333 100000"
other_rows=(
  "win32-gui@-"
  "win32-gui-fine@10000"
  "win32-gui-fine@notimer 100000"
  "win32-gui-coarse@1"
  "win32-gui-coarse@2"
  "linux-cl@-"
  "dish@-"
)
# A long period keeps its frames to at least long_run us, and a warm-up of warm_run us.
long_run=5000000 warm_run=500000
frames_at() { # PERIOD: the measured frames, at least long_run us of them at another period
  local n=$(( (long_run + $1 - 1) / $1 ))
  if [ "$1" = "$period" ] || [ $n -lt $frames ]; then echo $frames; else echo $n; fi
}
warmup_at() { # PERIOD
  if [ "$1" -le "$period" ]; then echo $warmup; else echo $(( (warm_run + $1 - 1) / $1 )); fi
}
await_of() { # PERIOD: await's nearest whole milliseconds (16 for 16667, as a 60 fps loop has it)
  if [ "$1" = "$period" ]; then echo $(( $1 / 1000 )); else echo $(( ($1 + 500) / 1000 )); fi
}

# For one release the previous release's clawait runs beside this one's, so the change
# shows: its module, from that release's commit, renamed so both can be compiled.
previous=d09273e previous_name=1.5.0
previous_module=$(git -C "$root" show "$previous:hsp/common/chronolap.as" 2>/dev/null |
  awk '/^#module chronolap_pacing/ { on = 1 } on { print } on && /^#global/ { exit }' |
  sed 's/^#module chronolap_pacing/#module chronolap_pacing_previous/; s/^#deffunc clawait /#deffunc clawait_previous /') || true

# The runtimes run in more than one setting, which a script makes through the runtime's
# look-up as its first statement: win32-gui-fine's interrupt period (100 ns units; notimer:
# 1 ms with the high-resolution timer refused, as Windows 10 before 1803) and
# win32-gui-coarse's form of a coarse wait (1: on one grid of ticks; 2: whole ticks from
# the wait's own start plus 0.5 ms). Any other runtime has one setting, "-".
fine_runtime=win32-gui-fine
settings_of() { # RUNTIME
  case $1 in
    "$fine_runtime") echo "10000 9994 9766" ;;
    "$coarse_runtime") echo "1 2" ;;
    *) echo - ;;
  esac
}
setting_entry() { # RUNTIME SETTING: the entry's name, or nothing
  case $1 in
    "$fine_runtime") echo HspTestInterrupt ;;
    "$coarse_runtime") echo HspTestCoarseForm ;;
  esac
}
setting_name() { # RUNTIME SETTING
  case $1:$2 in
    *:-) echo "$1" ;;
    "$fine_runtime":notimer) echo "$1, 1 ms, the timer refused" ;;
    "$fine_runtime":*) echo "$1, $(awk -v u="$2" 'BEGIN { printf "%g", u / 10000 }') ms" ;;
    "$coarse_runtime":1) echo "$1, one grid" ;;
    "$coarse_runtime":2) echo "$1, from each wait's start" ;;
  esac
}
# The lines that make the setting, for a script's head (declaration) and start (call).
setting_head() { # RUNTIME SETTING
  local entry; entry=$(setting_entry "$1" "$2")
  [ -z "$entry" ] || printf '#uselib "kernel32.dll"\n#func hsptestsetting "%s" int\n' "$entry"
  [ "$2" != notimer ] || printf '#func hsptestrefused "HspTestHighResRefused" int\n'
}
setting_call() { # RUNTIME SETTING
  if [ "$2" = notimer ]; then printf '\thsptestsetting 10000 : hsptestrefused 1\n'
  elif [ -n "$(setting_entry "$1" "$2")" ]; then printf '\thsptestsetting %s\n' "$2"; fi
}

# The wait a loop makes each frame.
wait_line() { # MODE (clawait | await | previous) PERIOD
  case $1 in
    clawait) echo "clawait $2" ;;
    previous) echo "clawait_previous $2" ;;
    await) echo "await $(await_of "$2")" ;;
  esac
}

# What a GUI frame draws before its wait: the window cleared and a line of text.
draw_line='redraw 0 : color 255, 255, 255 : boxf : color 0, 0, 0 : pos 8, 8 : mes "frame " + cnt : redraw 1'

# The start every script shares: the header, the previous clawait for its loop, and
# cputicks(). CPU time comes from the process itself (clock() on Linux, GetProcessTimes on
# Windows), so Xvfb, qemu's start-up and the printing afterwards stay out of it. Under Wine
# the runtime's message checks are calls into wineserver, whose CPU time is not the process's.
script_head() { # MODE (clawait | await | previous)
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
EOF
}

# One script per loop. The frames before the measured ones let a GUI runtime create its
# window and GL context; the pacing's deadline runs on through them. The run's first wait
# comes first of all and is timed on its own, from just before it, and so is the one after
# it: a runtime may treat the first await of a run apart (the Windows GUI runtimes' lasts
# 5 ms longer), and a script that starts by opening its window no longer meets it in its
# frames.
pacing_script() { # MODE (clawait | await | previous) GUI (0 | 1) RUNTIME SETTING PERIOD
  local wait_line n w
  wait_line=$(wait_line "$1" "$5") n=$(frames_at "$5") w=$(warmup_at "$5")
  script_head "$1"
  setting_head "$3" "$4"
  setting_call "$3" "$4"
  cat <<EOF
	clinit
	dim lap, $n
	cllap x
	$wait_line
	cllap first
	$wait_line
	cllap second
$( [ "$2" = 1 ] && printf '\tscreen 0, 320, 240\n' )
	repeat $((w + n))
		if cnt = $w : cpu = cputicks() : cllap x
$( [ "$2" = 1 ] && printf '\t\t%s\n' "$draw_line" )
		$wait_line
		if cnt >= $w : cllap t : lap(cnt - $w) = t
	loop
	cpu = (cputicks() - cpu) / cpuunit
	mes "cpu " + cpu
	mes "first " + first
	mes "second " + second
	repeat $n : mes "period " + lap(cnt) : loop
	end
EOF
}

# A loop's name in the tables.
loop_name() { # LOOP PERIOD
  case $1 in
    clawait) echo "\`clawait $2\`" ;;
    previous) echo "\`clawait $2\`, $previous_name" ;;
    await) echo "\`await $(await_of "$2")\`" ;;
  esac
}

# Compiles SCRIPT for RUNTIME as its users would and runs it, both as the case suite does
# (compile.sh, launch.sh), in the lane's pin; the printed lines go to stdout, nothing on
# failure.
run_script() { # RUNTIME NAME
  local runtime=$1 name=$2 dir="$work/$1-$2"
  mkdir -p "$dir"
  cp "$work/$name.hsp" "$dir/"
  bash "$here/compile.sh" "$runtime" "$runtimes" "$release" "$dir" "$name.hsp" > "$dir/compile.log" 2>&1 ||
    { echo "bench-pacing: $name does not compile for $runtime (see $dir/compile.log)" >&2; return 1; }
  timeout -k 10 120 "${pin[@]}" bash "$here/launch.sh" "$runtime" "$runtimes/$runtime" "$release" "$dir" "$name.ax" 2> "$dir/stderr.txt" ||
    { echo "bench-pacing: $name failed on $runtime: $(tail -n 3 "$dir/stderr.txt")" >&2; return 1; }
}

# The median of a[1..k] (sorted in place), for the awk programs below.
awk_median='function median(a, k,    i, j, t) {
      for (i = 2; i <= k; i++) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; j--) a[j + 1] = a[j]; a[j + 1] = t }
      return k % 2 ? a[(k + 1) / 2] : (a[k / 2] + a[k / 2 + 1]) / 2
    }'

# One line of figures from a run's lines: frames, average period, the share within 500 us,
# the extremes, the first wait, CPU as a share of one core, how far the frames' ends
# strayed from the schedule (the first measured end plus whole periods), least and most,
# and the wait after the first.
run_figures() { # PERIOD
  awk -v target="$1" '
    /^cpu / { cpu = $2 }
    /^first / { first = $2 }
    /^second / { second = $2 }
    /^period / { p = $2; n++; sum += p; d = p - target; if (d < 0) d = -d; if (d <= 500) near++
                 if (n == 1 || p < low) low = p; if (p > high) high = p
                 off = sum - n * target; if (n == 1 || off < early) early = off; if (n == 1 || off > late) late = off }
    END { if (n) printf "%d %.3f %.3f %d %d %d %.4f %d %d %d\n", n, sum / n, 100 * near / n, low, high, first, 100 * cpu / sum, early, late, second }'
}

# One table row from the figures of each run (one line each): the median average, the
# lowest share within 500 us, the extremes of all runs, the ends from the schedule of the
# run whose ends spread widest (each run's schedule starts at its own first end), the
# median first wait, the median CPU with its range, and the median of each run's CPU
# above the await run beside it (AWAIT_CPUS, one share a line in run order; none for the
# await row itself). At another period than 16667 the row starts with the period and
# leaves out the first waits.
# Each row's figures also go to $work/bounds.txt for the bounds' table: runtime, loop
# (clawait, previous or await), as RUNTIME@SETTING, lowest share within 500 us, the median average's distance
# from the period in %, the median CPU above await's (- for await), the spread of the
# ends from the schedule, the longest period, the first wait's and the next's worst
# distance from the period, the period, and the latest end after the schedule.
row() { # RUNTIME SETTING LOOP AWAIT_CPUS KEY PERIOD
  awk -v runtime="$(setting_name "$1" "$2")" -v id="$1@$2" -v loop="$3" -v target="$6" -v base=$period -v want="$(frames_at "$6")" -v awaitfile="$4" -v key="$5" -v bounds="$work/bounds.txt" '
    '"$awk_median"'
    $1 != want { short++; next }
    { r++; avg[r] = $2; first[r] = $6; cpu[r] = $7; c[NR] = $7; second[r] = $10
      d = $6 - target; if (d < 0) d = -d; if (d > firstworst) firstworst = d
      d = $10 - target; if (d < 0) d = -d; if (d > secondworst) secondworst = d
      if (r == 1 || $3 < near) near = $3; if (r == 1 || $4 < low) low = $4; if ($5 > high) high = $5
      if (r == 1 || $9 > latest) latest = $9
      if (r == 1 || $9 - $8 > late - early) { early = $8; late = $9 } }
    END {
      head = target == base ? "" : target " | "; tail = target == base ? " | | | | | | |" : " | | | | | |"
      if (r == 0) { printf "| %s | %s%s | no run gave %d frames%s\n", runtime, head, loop, want, tail; exit }
      if (awaitfile != "") {
        k = 0; m = 0
        while ((getline line < awaitfile) > 0) { k++; if ((k in c) && line != "-") above[++m] = c[k] - line }
        extra = m ? sprintf("%+.1f points", median(above, m)) : ""; plus = m ? median(above, m) : "-"
      } else { extra = "(the base)"; plus = "-" }
      a = median(avg, r); lo = cpu[1]; hi = cpu[1]
      for (i = 2; i <= r; i++) { if (cpu[i] < lo) lo = cpu[i]; if (cpu[i] > hi) hi = cpu[i] }
      f1 = median(first, r); f2 = median(second, r)
      if (target == base)
        printf "| %s | %s | %.1f (%+.3f %%) | %.1f %% | %d .. %d | %d .. %+d | %d (%+d), %d (%+d) | %.1f %% (%.1f to %.1f) | %s |\n",
          runtime, loop, a, 100 * (a - target) / target, near, low, high, early, late,
          f1, f1 - target, f2, f2 - target, median(cpu, r), lo, hi, extra
      else
        printf "| %s | %s | %s | %.1f (%+.3f %%) | %.1f %% | %d .. %d | %d .. %+d | %.1f %% (%.1f to %.1f) | %s |\n",
          runtime, target, loop, a, 100 * (a - target) / target, near, low, high, early, late,
          median(cpu, r), lo, hi, extra
      print id, key, near, 100 * (a - target) / target, plus, late - early, high, firstworst, secondworst, target, latest >> bounds
      if (short) printf "| %s | %s%s: %d of the runs failed or ran short%s\n", runtime, head, loop, short, tail
    }'
}

loops="clawait await"
[ -n "$previous_module" ] && loops="clawait previous await"

# The measuring, as units that the lanes below share out: a unit is one row's loops at one
# period, the edges run in one form, or the turn's runs on one row. Each writes its runs'
# figures into $work, where the tables read them afterwards in their own order.
is_gui() { runtime_row "$1" && [ "$rt_kind" = gui ]; }
wanted() { [ "$only" = "  " ] || [[ $only == *" $1 "* ]]; }
built() { [ -f "$runtimes/$1/built" ]; }

# Every loop RUNS times on the row, the loops taken in turn (so that a change in the
# machine's load falls on all of them alike).
measure_unit() { # RUNTIME SETTING PERIOD
  local runtime=$1 setting=$2 p=$3 gui=0 loop out r name at
  is_gui "$runtime" && gui=1
  at="$work/$runtime@$setting@$p"
  for loop in $loops; do
    pacing_script $loop $gui "$runtime" "$setting" "$p" > "$work/pace_${loop}_${runtime}_${setting/-/x}_$p.hsp"
    : > "$at-$loop.figures"
  done
  for r in $(seq "$runs"); do
    for loop in $loops; do
      echo "bench-pacing: $(setting_name "$runtime" "$setting"), $(wait_line $loop "$p"), run $r of $runs" >&2
      out=$(run_script "$runtime" "pace_${loop}_${runtime}_${setting/-/x}_$p") || out=
      [ -z "$keep" ] || [ "$p" != "$period" ] || printf '%s\n' "$out" > "$keep/${runtime}_${setting/-/x}_${loop}_$r.txt"
      echo "$(run_figures "$p" <<< "$out")" >> "$at-$loop.figures"    # a line a run
    done
  done
}

# One row's lines of a table, from its unit's figures.
unit_rows() { # RUNTIME SETTING PERIOD
  local at="$work/$1@$2@$3" loop base
  awk -v want="$(frames_at "$3")" '{ print ($1 == want ? $7 : "-") }' "$at-await.figures" > "$at-await.cpu"
  for loop in $loops; do
    base="$at-await.cpu"; [ "$loop" = await ] && base=
    row "$1" "$2" "$(loop_name $loop "$3")" "$base" "$loop" "$3" < "$at-$loop.figures"
  done
}

# The table at 16667 of the runtimes given, a row per setting.
table() { # RUNTIME...
  local runtime setting
  echo "| runtime | loop | average period, µs | within ±500 µs of $period | shortest .. longest, µs | from the schedule, µs | first wait, then the next, µs | CPU, share of a core | CPU above \`await $((period / 1000))\`'s |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|---:|"
  for runtime in "$@"; do
    wanted "$runtime" || continue
    if ! built "$runtime"; then echo "| $runtime | not built | | | | | | | |"; continue; fi
    for setting in $(settings_of "$runtime"); do unit_rows "$runtime" "$setting" $period; done
  done
}

# The rows of other_rows, one line each: RUNTIME SETTING PERIOD.
other_units() {
  local line id ps p
  for line in "${other_rows[@]}"; do
    read -r id ps <<< "$line"
    wanted "${id%@*}" || continue
    for p in ${ps:-$other_periods}; do echo "${id%@*} ${id#*@} $p"; done
  done
}

other_table() {
  local runtime setting p
  echo "| runtime | period, µs | loop | average period, µs | within ±500 µs of the period | shortest .. longest, µs | from the schedule, µs | CPU, share of a core | CPU above \`await\`'s beside it |"
  echo "|---|---:|---|---:|---:|---:|---:|---:|---:|"
  while read -r runtime setting p; do
    if ! built "$runtime"; then echo "| $runtime | $p | not built | | | | | | |"; continue; fi
    unit_rows "$runtime" "$setting" "$p"
  done < <(other_units)
}

# The edges run on the coarse runtime: no spell through its warm-up, then the spell set to
# start and end at fixed times from now, and each frame's lap and the process's CPU time
# so far.
edges_script() { # MODE (clawait | await | previous) FORM
  local wait_line
  wait_line=$(wait_line "$1" $period)
  script_head "$1"
  setting_head "$coarse_runtime" "$2"
  cat <<EOF
#uselib "kernel32.dll"
#func coarsespell "HspTestCoarseSpell" int, int
$(setting_call "$coarse_runtime" "$2")
	clinit
	coarsespell 0, 0
	dim lap, $edge_frames : dim used, $edge_frames
	cllap x
	$wait_line
	cllap first
	screen 0, 320, 240
	repeat $warmup
		$draw_line
		$wait_line
	loop
	coarsespell $spell_from, $spell_to
	cllap x : cpu = cputicks()
	repeat $edge_frames
		$draw_line
		$wait_line
		cllap t : lap(cnt) = t : used(cnt) = (cputicks() - cpu) / cpuunit
	loop
	repeat $edge_frames : mes "lap " + lap(cnt) + " " + used(cnt) : loop
	end
EOF
}

# The edges' rows from each run's frames (one file each): the frames that ended before the
# spell, during it, in the second after it and after that, each part's share within 500 us,
# average period, ends from the schedule (least and most over the runs) and CPU (the median
# run's), every figure the worst or the median of the runs as the main table's.
# Each part's figures also go to $work/bounds.txt: "spell", the loop, the form, the part, its lowest
# share within 500 us, the median average's distance from the period in %, the median CPU
# the spread of the ends from the schedule and the latest end after it.
edge_rows() { # LOOP KEY FORM FILE...
  local loop=$1 key=$2 form=$3; shift 3
  awk -v loop="$loop" -v key="$key" -v form="$form" -v target=$period -v from=$spell_from -v to=$spell_to -v bounds="$work/bounds.txt" '
    '"$awk_median"'
    FNR == 1 { file++; at = 0; k = 0; used0 = 0 }
    /^lap [0-9]/ {
      p = $2; k++; at += p
      part = at < from * 1000 ? 1 : at < to * 1000 ? 2 : at < (to + 1000) * 1000 ? 3 : 4
      if (!((file, part) in n)) { startat[file, part] = at - p; startused[file, part] = used0 }
      n[file, part]++; sum[file, part] += p; d = p - target; if (d < 0) d = -d; if (d <= 500) near[file, part]++
      off = at - k * target
      if (!((file, part) in lo) || off < lo[file, part]) lo[file, part] = off
      if (!((file, part) in hi) || off > hi[file, part]) hi[file, part] = off
      endat[file, part] = at; endused[file, part] = $3; used0 = $3
    }
    END {
      names[1] = "before the spell"; names[2] = "the spell"; names[3] = "the second after it"; names[4] = "after that"
      for (part = 1; part <= 4; part++) {
        r = 0
        for (f = 1; f <= file; f++) {
          if (!((f, part) in n)) continue
          r++; if (r == 1 || hi[f, part] > latest) latest = hi[f, part]; share = 100 * near[f, part] / n[f, part]; if (r == 1 || share < worst) worst = share
          avg[r] = sum[f, part] / n[f, part]
          cpu[r] = 100 * (endused[f, part] - startused[f, part]) / (endat[f, part] - startat[f, part])
          frames[r] = n[f, part]
          if (r == 1 || hi[f, part] - lo[f, part] > late - early) { early = lo[f, part]; late = hi[f, part] }
        }
        if (r == 0) continue
        a = median(avg, r)
        printf "| %s | %s | %d | %.1f %% | %.1f (%+.3f %%) | %d .. %+d | %.1f %% |\n",
          loop, names[part], median(frames, r), worst, a, 100 * (a - target) / target, early, late, median(cpu, r)
        print "spell", key, form, part, worst, 100 * (a - target) / target, median(cpu, r), late - early, latest >> bounds
      }
    }' "$@"
}

edges_unit() { # FORM
  local form=$1 loop r
  for loop in $loops; do edges_script $loop "$form" > "$work/edges_${loop}_$form.hsp"; done
  for r in $(seq "$runs"); do
    for loop in $loops; do
      echo "bench-pacing: $(setting_name "$coarse_runtime" "$form"), the spell, $loop, run $r of $runs" >&2
      run_script "$coarse_runtime" "edges_${loop}_$form" > "$work/edges-$loop-$form-$r.txt" || : > "$work/edges-$loop-$form-$r.txt"
    done
  done
}

edges_table() {
  local loop r name files form
  wanted $coarse_runtime || return 0
  if ! built $coarse_runtime; then echo "$coarse_runtime is not built."; return 0; fi
  echo "| loop | part of the run | frames | within ±500 µs of $period | average period, µs | from the schedule, µs | CPU, share of a core |"
  echo "|---|---|---:|---:|---:|---:|---:|"
  for form in $(settings_of "$coarse_runtime"); do
    for loop in $loops; do
      name="$(loop_name $loop $period), $(setting_name "$coarse_runtime" "$form" | sed 's/^[^,]*, //')"
      files=()
      for r in $(seq "$runs"); do [ -s "$work/edges-$loop-$form-$r.txt" ] && files+=("$work/edges-$loop-$form-$r.txt"); done
      if [ ${#files[@]} = 0 ]; then echo "| $name | did not run | | | | | |"; else edge_rows "$name" "$loop" "$form" "${files[@]}"; fi
    done
  done
}

# The runtime's turn: on each GUI row of other_rows, a loop whose frames each take 1 %
# more than the period (the turn it owes however late), and loops at 16667 and 100000,
# each with this clawait and the previous one. Each is a copy of its module whose every
# await 0 also notes the longest stretch since the last (turnmost, in us on the lap
# timer); the script adds the stretch from the last to its end. One run each.
turn_kinds="late $period 100000"
# (A module name as long as chronolap_pacing_previous is not reached from outside it:
# its variables read there as 0. These copies have short names.)
noted_module() { # MODE (clawait | previous): the module, renamed, its turns noted
  local text
  if [ "$1" = previous ]; then text=$(printf '%s\n' "$previous_module" | sed 's/^#module chronolap_pacing_previous/#module clnotedold/')
  else
    text=$(tr -d '\r' < "$release/common/chronolap.as" |
      awk '/^#module chronolap_pacing/ { on = 1 } on { print } on && /^#global/ { exit }' |
      sed 's/^#module chronolap_pacing/#module clnoted/; s/^#deffunc clawait /#deffunc clawait_noted /')
  fi
  printf '%s\n' "$text" | sed 's/await 0\b/await 0 : turnt = clpeekc() - turnlast : turnlast += turnt : turnmost += (turnt - turnmost) * (turnt > turnmost)/'
}
turn_script() { # MODE (clawait | previous) RUNTIME SETTING KIND
  local p=$4 work_us=0 n call module=clnoted
  [ "$4" = late ] && p=$period work_us=$((period + period / 100))
  n=$(( 3000000 / p )) call="clawait_noted $p"
  [ "$1" = previous ] && call="clawait_previous $p" module=clnotedold
  script_head clawait
  noted_module "$1"
  setting_head "$2" "$3"
  cat <<EOF
$(setting_call "$2" "$3")
	clinit
	screen 0, 320, 240
	repeat 10 : $call : loop
	cllap x
	turnlast@$module = 0 : turnmost@$module = 0
	repeat $n
		$draw_line
		from = clpeekc()
		repeat
			if clpeekc() - from >= $work_us : break
		loop
		$call
	loop
	t = clpeekc() - turnlast@$module : longest = turnmost@$module
	if t > longest : longest = t
	mes "longest " + longest
	end
EOF
}
turn_rows_list() { # RUNTIME SETTING, the GUI rows of other_rows
  local line id
  for line in "${other_rows[@]}"; do
    read -r id _ <<< "$line"
    wanted "${id%@*}" || continue
    runtime_row "${id%@*}" && [ "$rt_kind" = gui ] || continue
    echo "${id%@*} ${id#*@}"
  done | awk '!seen[$0]++'
}
turn_unit() { # RUNTIME SETTING
  local runtime=$1 setting=$2 kind loop name
  for kind in $turn_kinds; do
    for loop in clawait previous; do
      [ $loop = clawait ] || [ -n "$previous_module" ] || continue
      name="turn_${loop}_${runtime}_${setting/-/x}_$kind"
      turn_script $loop "$runtime" "$setting" "$kind" > "$work/$name.hsp"
      echo "bench-pacing: $(setting_name "$runtime" "$setting"), the turn, $kind, $loop" >&2
      run_script "$runtime" "$name" > "$work/$name.txt" || : > "$work/$name.txt"
    done
  done
}
turn_table() {
  local runtime setting kind loop name what
  echo "| runtime | frames | loop | longest stretch without a turn, µs |"
  echo "|---|---|---|---:|"
  while read -r runtime setting; do
    built "$runtime" || { echo "| $runtime | not built | | |"; continue; }
    for kind in $turn_kinds; do
      what="\`clawait $kind\`"; [ "$kind" = late ] && what="each 1 % over \`clawait $period\`"
      for loop in clawait previous; do
        name="turn_${loop}_${runtime}_${setting/-/x}_$kind"
        [ -f "$work/$name.txt" ] || continue
        awk -v r="$(setting_name "$runtime" "$setting")" -v what="$what" -v loop="$([ $loop = clawait ] && echo this release || echo $previous_name)" -v id="$runtime@$setting" -v kind="$kind" -v key=$loop -v bounds="$work/bounds.txt" '
          /^longest / { l = $2 }
          END { if (l == "") { printf "| %s | %s | %s | did not run |\n", r, what, loop; exit }
                printf "| %s | %s | %s | %d |\n", r, what, loop, l
                print "turn", key, id, kind, l >> bounds }' "$work/$name.txt"
      done
    done
  done < <(turn_rows_list)
}

# The lanes: every unit, its time guessed from its frames, handed to the lane with the
# least so far, longest first; each lane runs its units in turn under its own taskset
# (two cores of its own, or PACING_CPUS) and Wine prefix, so that its runs meet no other
# lane's wineserver. With one lane everything runs in turn, as on a small machine.
units() { # a line each: SECONDS KIND ARGS...
  local runtime setting p gui f
  for runtime in $(runtimes_with console) $(runtimes_with gui); do
    wanted "$runtime" && built "$runtime" || continue
    for setting in $(settings_of "$runtime"); do
      echo "$(( runs * 3 * 8 )) measure $runtime $setting $period"
    done
  done
  while read -r runtime setting p; do
    built "$runtime" || continue
    f=$(( ($(warmup_at "$p") + $(frames_at "$p")) * p / 1000000 ))
    echo "$(( runs * 3 * (f + 3) )) measure $runtime $setting $p"
  done < <(other_units)
  if wanted $coarse_runtime && built $coarse_runtime; then
    for f in $(settings_of $coarse_runtime); do echo "$(( runs * 3 * 12 )) edges $f"; done
  fi
  while read -r runtime setting; do
    built "$runtime" && echo "$(( 2 * 3 * 6 )) turn $runtime $setting"
  done < <(turn_rows_list)
}
run_lanes() {
  local lane i first prefix_of
  for ((i = 0; i < lanes; i++)); do : > "$work/lane$i"; lane_time[i]=0; done
  while read -r secs kind args; do
    first=0
    for ((i = 1; i < lanes; i++)); do (( lane_time[i] < lane_time[first] )) && first=$i; done
    lane_time[first]=$(( lane_time[first] + secs ))
    echo "$kind $args" >> "$work/lane$first"
  done < <(units | sort -rn -k1,1)
  # a stop of this script stops its lanes too
  trap 'kill $(jobs -p) 2>/dev/null; exit 143' TERM INT HUP
  for ((i = 0; i < lanes; i++)); do
    (
      if [ -n "$cpus" ]; then pin=(taskset -c "$cpus")
      elif [ "$lanes" -gt 1 ]; then pin=(taskset -c "$((i * lane_cores))-$((i * lane_cores + lane_cores - 1))"); fi
      if [ "$lanes" -gt 1 ] && [ -d "$root/build/wineprefix" ]; then
        cp -a "$root/build/wineprefix" "$work/wineprefix$i"
        export WINE_RUN_PREFIX=$work/wineprefix$i
      fi
      while read -r kind args; do
        case $kind in
          measure) measure_unit $args ;;
          edges) edges_unit $args ;;
          turn) turn_unit $args ;;
        esac
      done < "$work/lane$i"
      [ -z "${WINE_RUN_PREFIX:-}" ] || WINEPREFIX=$WINE_RUN_PREFIX wineserver -k 2>/dev/null || true
    ) &
  done
  wait
  trap - TERM INT HUP
}

# The bounds this clawait is held to, from the rows above: win32-gui-fine at each interrupt
# period, every other runtime with fine timers, win32-cl-tick, the coarse runtime's runs
# coarse throughout in each form, and the edges run's spell and what follows it in each
# form; every row at 16667 against the previous release's clawait beside it; the other
# periods on fine rows and on coarse ones; and the turn. Each figure is the worst of its
# rows.
bounds_table() {
  [ -s "$work/bounds.txt" ] || return 0
  awk -v coarse=$coarse_runtime -v fine=$fine_runtime -v tick=$tick -v target=$period -v previous=$previous_name '
    function worse(name, v, better_low) { if (!(name in w) || (better_low ? v > w[name] : v < w[name])) w[name] = v }
    function abs(v) { return v < 0 ? -v : v }
    function met(ok) { return ok ? "met" : "**not met**" }
    function short(r) { sub(/@-$/, "", r); return r }
    $1 == "spell" { k = $3 SUBSEP $4
      if ($2 == "clawait") { forms[$3] = 1; part[k] = 1; within[k] = $5; avg[k] = $6; cpu[k] = $7; spread[k] = $8; latest[k] = $9 }
      if ($2 == "previous") { prevlatest[k] = $9 }
      next }
    $1 == "turn" { if ($2 == "clawait") { worse("turn", $5, 1); nturn++ } else worse("turnprev", $5, 1); next }
    { split($1, id, "@"); row = (id[1] == "win32-cl-tick") ? "tick" : (id[1] == coarse) ? "coarse" id[2] : (id[1] == fine) ? "fine" id[2] : "other" }
    $10 != target {
      if ($2 != "clawait") next
      o = (id[1] == coarse) ? "ocoarse" id[2] : (id[2] == "notimer" && $10 == 100000) ? "onotimer" : "ofine"
      worse(o "within", $3, 0); worse(o "avg", abs($4), 1); if ($5 != "-") worse(o "cpu", $5, 1)
      worse(o "latest", $11, 1); worse(o "early", -($11 - $6), 1); n[o]++
      next }
    $2 == "previous" { if ($5 != "-") prev[$1] = $5; prevnear[$1] = $3; next }
    $2 != "clawait" { next }
    { worse(row "within", $3, 0); worse(row "avg", abs($4), 1); if ($5 != "-") { worse(row "cpu", $5, 1); mine[$1] = $5 }
      minenear[$1] = $3; if (row ~ /^fine|other|tick/) worse("fineavg", abs($4), 1)
      worse(row "spread", $6, 1); worse(row "high", $7, 1); n[row]++; if (row == "other") others[$1] = 1
      if (row != "tick" && row !~ /^coarse/ && id[1] !~ /-(arm64|armhf)-/) { worse("firstcall", $8, 1); worse("nextcall", $9, 1); nstart++ } }
    END {
      # above the previous release by half a point or more, or below it within 500 us
      for (r in mine) if ((r in prev) && mine[r] - prev[r] > 0.5) { above = above " " short(r); if (r in others) other_above = other_above " " short(r) }
      for (r in minenear) if ((r in prevnear) && minenear[r] < prevnear[r]) below = below " " short(r)
      print "| where | frames within ±500 µs | average period, from the period | CPU above `await`'"'"'s | |"
      print "|---|---:|---:|---:|---|"
      split("10000 9994 9766", ps, " ")
      for (i = 1; i <= 3; i++) { r = "fine" ps[i]; if (n[r]) printf "| %s, %g ms | ≥ %.1f %% | within %.3f %% | ≤ %+.1f points | %s |\n",
        fine, ps[i] / 10000, w[r "within"], w[r "avg"], w[r "cpu"], met(w[r "within"] >= 99.5 && w[r "avg"] <= 0.02 && w[r "cpu"] <= 1) }
      if (n["other"]) printf "| every other runtime with fine timers (%d) | ≥ %.1f %% | within %.3f %% | ≤ %+.1f points%s | %s |\n",
        n["other"], w["otherwithin"], w["otheravg"], w["othercpu"], other_above == "" ? ", none over half a point above " previous "'"'"'s" : ", above " previous "'"'"'s on" other_above,
        met(w["otherwithin"] >= 99.5 && w["otheravg"] <= 0.02 && w["othercpu"] <= 2 && other_above == "")
      if (nstart) printf "| the first call of a run and the next, every run (fine timers, but under qemu-user: %d) | %d µs and %d µs from the period at most | | | %s |\n",
        nstart, w["firstcall"], w["nextcall"], met(w["firstcall"] <= 500 && w["nextcall"] <= 500)
      if (n["tick"]) printf "| win32-cl-tick, every run | ≥ %.1f %% | within %.3f %% | ≤ %+.1f points | %s |\n",
        w["tickwithin"], w["tickavg"], w["tickcpu"], met(w["tickwithin"] >= 99.5 && w["tickavg"] <= 0.02 && w["tickcpu"] <= 3)
      if (length(mine)) printf "| every row at %d against %s'"'"'s beside it | %s | fine rows within %.3f %% | %s | %s |\n",
        target, previous, below == "" ? "none lower" : "lower on" below, w["fineavg"], above == "" ? "none over half a point above" : "over half a point above on" above,
        met(below == "" && above == "" && w["fineavg"] <= 0.02)
      names[1] = "one grid"; names[2] = "from each wait'"'"'s start"
      for (f = 1; f <= 2; f++) {
        r = "coarse" f
        if (n[r]) printf "| %s coarse throughout, %s | ends spread over %d µs (a tick: %d), longest period %d | within %.3f %% | ≤ %+.1f points | %s |\n",
          coarse, names[f], w[r "spread"], tick, w[r "high"], w[r "avg"], w[r "cpu"], met(w[r "spread"] < tick && w[r "high"] <= tick + target && w[r "avg"] <= 0.1 && w[r "cpu"] <= 3)
        if ((f SUBSEP 2) in part) printf "| the spell in the edges run, %s | ends spread over %d µs, the latest %d µs after its deadline (%s: %d) | %+.3f %%, its frames moving onto the tick once | %.1f %% of a core | %s |\n",
          names[f], spread[f, 2], latest[f, 2], previous, prevlatest[f, 2], avg[f, 2], cpu[f, 2], met(spread[f, 2] < tick && latest[f, 2] < tick)
        if (((f SUBSEP 1) in part) && ((f SUBSEP 4) in part)) printf "| from a second after the spell ends, %s | %.1f %% | within %.3f %% | %.1f %% of a core, %.1f before the spell | %s |\n",
          names[f], within[f, 4], abs(avg[f, 4]), cpu[f, 4], cpu[f, 1], met(within[f, 4] >= 99.5 && abs(avg[f, 4]) <= 0.02 && cpu[f, 4] <= cpu[f, 1] + 1)
      }
      if (n["ofine"]) printf "| the other periods on fine rows (%d) | ≥ %.1f %% | within %.3f %% | ≤ %+.1f points | %s |\n",
        n["ofine"], w["ofinewithin"], w["ofineavg"], w["ofinecpu"], met(w["ofinewithin"] >= 99 && w["ofineavg"] <= 0.02 && w["ofinecpu"] <= 2)
      if (n["onotimer"]) printf "| %s at 100000 with the timer refused | ≥ %.1f %% | within %.3f %% | ≤ %+.1f points | %s |\n",
        fine, w["onotimerwithin"], w["onotimeravg"], w["onotimercpu"], met(w["onotimerwithin"] >= 99 && w["onotimeravg"] <= 0.02 && w["onotimercpu"] <= 1)
      for (f = 1; f <= 2; f++) { r = "ocoarse" f; if (n[r]) printf "| the other periods coarse throughout, %s | the latest end %d µs after the schedule (a tick: %d) | within %.3f %% | ≤ %+.1f points | %s |\n",
        names[f], w[r "latest"], tick, w[r "avg"], w[r "cpu"], met(w[r "latest"] < tick && w[r "avg"] <= 0.1 && w[r "cpu"] <= 3) }
      if (nturn) printf "| the turn on the GUI rows of other_rows (%d runs) | the longest stretch without one %d µs (%s: %d) | | | %s |\n",
        nturn, w["turn"], previous, w["turnprev"], met(w["turn"] <= 50000)
    }' "$work/bounds.txt"
}

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
started=$(date +%s)
run_lanes
took=$(( $(date +%s) - started ))
console=$(table $(runtimes_with console))
gui=$(table $(runtimes_with gui))
others=$(other_table)
edges=$(edges_table)
turns=$(turn_table)
bounds=$(bounds_table)
[ -z "$keep" ] || cp "$work/bounds.txt" "$keep/bounds.txt" 2>/dev/null || true
cat <<EOF
## Frame pacing: \`clawait\` against \`await\`

Run on $(date -u +%Y-%m-%d), CPU: ${cpu:-unknown}, $(nproc) cores, $(wine --version 2>/dev/null || echo "no Wine"),
$runs runs of each loop${cpus:+, each under \`taskset -c $cpus\`}, in $lanes lane$([ "$lanes" = 1 ] || echo s) side by side$([ "$lanes" = 1 ] || echo ", each on $lane_cores cores and a Wine prefix of its own"): $((took / 60)) min $((took % 60)) s.
Reproduce with \`tools/bench-pacing.sh\` (\`PACING_RUNS\`, \`PACING_CPUS\`, \`PACING_LANES\`: see its head).

Each loop runs $warmup frames, then $frames measured ones; a frame's period is the lap
timer's lap from one return of the wait to the next, against one frame at 60 fps,
$period µs. Each loop runs $runs times on each runtime, the loops in turn, so that a
change in the machine's load falls on all of them alike. A row gives the median run's
average period, the lowest share within ±500 µs of any run, the shortest and longest
period of all runs, how far a frame's end strayed from the schedule (the run's first
measured end plus whole periods: earliest .. latest, of the run whose ends spread
widest), the median first wait and the one after it, and the median CPU with the runs'
range. The first wait is the run's first \`clawait $period\` or \`await $((period / 1000))\`,
before the script does anything else, from just before it to its return; the next is the
second, from the first's return to its own (each with its distance from the period). CPU is the runtime process's own CPU time over
the measured frames as a share of one core; the last column is the median, over the runs,
of each run's CPU less that of the \`await $((period / 1000))\` run beside it. The ARM runtimes run
under qemu-user, the Windows ones under Wine; under Wine each message check of the
runtime is also a call into wineserver, whose CPU time is not counted here (\`await\` makes
more of them than \`clawait\`, whose \`Sleep\` does not reach wineserver). The rows
marked $previous_name run the clawait of release $previous_name (commit $previous) in the same
runs, for comparison. win32-cl-tick is win32-cl with \`GetTickCount\` in Windows' 1/64 s
steps, which Wine does not have and the console runtime's \`await\` counts on.
win32-gui-coarse is win32-gui with every wait and millisecond clock of the process, the
script's own included, on the 1/64 s tick, as Windows 11 leaves a covered or minimised
window: its rows are runs coarse throughout, one for each form of a coarse wait (on one
grid of ticks; whole ticks from the wait's own start plus 0.5 ms). win32-gui-fine is
win32-gui with Windows' fine timers, every timed wait ending on the first clock interrupt
strictly after its time: its rows are runs at each interrupt period, 1.0, 0.9994 and
0.9766 ms.

### Console runtimes

$console

### GUI runtimes (each frame clears the window and draws a line of text)

$gui

### Other periods

The rows of \`other_rows\` in \`tools/bench-pacing.sh\` at 6,944 µs (144 Hz), 8,333 µs
(120 Hz), 33,333 µs (30 fps) and 100,000 µs (10 fps), each beside \`await\` of its nearest
whole milliseconds, as the tables above. Each measures at least $((long_run / 1000000)) s of frames, and $frames at least,
after a warm-up of at least $((warm_run / 1000)) ms: 720 frames at 6,944 µs, 150 at 33,333 µs, 50 at 100,000 µs. The GUI rows
draw each frame. "The timer refused" is win32-gui-fine at 1 ms with
\`CreateWaitableTimerExW\` refusing the high-resolution flag, as Windows 10 before 1803.

$others

### The coarse spell and its edges ($coarse_runtime)

Each run, in each form of a coarse wait, sets the spell from $spell_from ms to $spell_to ms after its warm-up and runs
$edge_frames frames from there, the window drawn as above: fine timers, coarse ones, then
fine again. A part is the frames that ended in it; its CPU is the process's CPU time
over those frames (the median run's), its other figures as in the tables above, "from
the schedule" counted from the first frame after the warm-up (the widest run's).

$edges

### The runtime's turn

On each GUI row of \`other_rows\`, about 3 s of frames after a warm-up of 10: frames whose work
spins 1 % over the period before \`clawait $period\` (always late), and frames at $period µs and
100,000 µs. Each loop runs a copy of its \`clawait\` whose every \`await 0\`, the runtime's
turn, also notes on the lap timer the longest stretch since the one before. One run each.

$turns

### The bounds

Each figure is the worst of its rows above: the lowest share within ±500 µs, the
furthest average from the period, the highest CPU above \`await $((period / 1000))\`'s (of the
coarse runtime's run beside it, for the spell). The edges run's spell has no \`await\` run
beside it that is coarse throughout, so its CPU is given as it is, and its average holds
the one move of its frames from on time onto the tick (at most a tick over its frames),
which a run coarse throughout does not make; after the spell the CPU is held to within a
point of the same run's before it.

$bounds
EOF
