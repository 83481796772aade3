#!/usr/bin/env bash
# Frame pacing on the real HSP runtimes of tests/runtimes/runtimes.txt: 300 frames of
# `clawait 16667` beside 300 of `await 16`, each frame's period and the run's first wait
# taken with the lap timer and the loop's CPU time read by the script itself, several runs
# of each taken in turn, win32-gui-fine at each interrupt period and win32-gui-coarse in
# each form of its coarse waits; then win32-gui-coarse's timers turned coarse for a spell
# in the middle of a run, in each form, and each part of it apart. Prints a markdown
# section for docs/benchmarks.md (make bench).
# Usage: bench-pacing.sh [RUNTIMES_DIR [RELEASE_DIR [RUNTIME...]]]
#   defaults: build/runtimes, the staged release of this version (tools/release-tree.sh) and
#   every runtime of the table; runtimes not built there are listed as not built. Figures,
#   not a test: nothing here passes or fails.
#   PACING_RUNS=N runs each loop N times (default 3); PACING_CPUS=LIST runs each one under
#   taskset -c LIST (the runtime, and Xvfb or Wine's server if the run starts them);
#   PACING_KEEP=DIR keeps each run's printed lines there as RUNTIME_SETTING_LOOP_RUN.txt
#   (SETTING x for a runtime of one), for tools/plot-pacing.sh.
set -euo pipefail
bench_name=bench-pacing
source "$(dirname "$0")/bench-args.sh"
only=" $* "   # the runtimes asked for, or all
here=$root/tests/runtimes
source "$here/runtime-table.sh"
frames=300 warmup=30 period=16667
runs=${PACING_RUNS:-3} cpus=${PACING_CPUS:-} keep=${PACING_KEEP:-}
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "bench-pacing: PACING_RUNS must be a whole number above 0" >&2; exit 2; }
pin=()
[ -z "$cpus" ] || pin=(taskset -c "$cpus")
# The edges run: fine timers, then coarse ones for a spell, then fine again, in ms from the
# end of its warm-up; the frames to cover them all.
coarse_runtime=win32-gui-coarse spell_from=2000 spell_to=5000 edge_frames=540
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

# For one release the previous release's clawait runs beside this one's, so the change
# shows: its module, from that release's commit, renamed so both can be compiled.
previous=0ae8d95 previous_name=1.4.0
previous_module=$(git -C "$root" show "$previous:hsp/common/chronolap.as" 2>/dev/null |
  awk '/^#module chronolap_pacing/ { on = 1 } on { print } on && /^#global/ { exit }' |
  sed 's/^#module chronolap_pacing/#module chronolap_pacing_previous/; s/^#deffunc clawait /#deffunc clawait_previous /') || true

# The runtimes run in more than one setting, which a script makes through the runtime's
# look-up as its first statement: win32-gui-fine's interrupt period (100 ns units) and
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
    "$fine_runtime":*) echo "$1, $(awk -v u="$2" 'BEGIN { printf "%g", u / 10000 }') ms" ;;
    "$coarse_runtime":1) echo "$1, one grid" ;;
    "$coarse_runtime":2) echo "$1, from each wait's start" ;;
  esac
}
# The lines that make the setting, for a script's head (declaration) and start (call).
setting_head() { # RUNTIME SETTING
  local entry; entry=$(setting_entry "$1" "$2")
  [ -z "$entry" ] || printf '#uselib "kernel32.dll"\n#func hsptestsetting "%s" int\n' "$entry"
}
setting_call() { # RUNTIME SETTING
  [ -z "$(setting_entry "$1" "$2")" ] || printf '\thsptestsetting %s\n' "$2"
}

# The wait a loop makes each frame.
wait_line() { # MODE (clawait | await | previous)
  case $1 in
    clawait) echo "clawait $period" ;;
    previous) echo "clawait_previous $period" ;;
    await) echo "await $((period / 1000))" ;;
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
pacing_script() { # MODE (clawait | await | previous) GUI (0 | 1) RUNTIME SETTING
  local wait_line
  wait_line=$(wait_line "$1")
  script_head "$1"
  setting_head "$3" "$4"
  setting_call "$3" "$4"
  cat <<EOF
	clinit
	dim lap, $frames
	cllap x
	$wait_line
	cllap first
	$wait_line
	cllap second
$( [ "$2" = 1 ] && printf '\tscreen 0, 320, 240\n' )
	repeat $((warmup + frames))
		if cnt = $warmup : cpu = cputicks() : cllap x
$( [ "$2" = 1 ] && printf '\t\t%s\n' "$draw_line" )
		$wait_line
		if cnt >= $warmup : cllap t : lap(cnt - $warmup) = t
	loop
	cpu = (cputicks() - cpu) / cpuunit
	mes "cpu " + cpu
	mes "first " + first
	mes "second " + second
	repeat $frames : mes "period " + lap(cnt) : loop
	end
EOF
}

# A loop's name in the tables.
loop_name() { # LOOP
  case $1 in
    clawait) echo "\`clawait $period\`" ;;
    previous) echo "\`clawait $period\`, $previous_name" ;;
    await) echo "\`await $((period / 1000))\`" ;;
  esac
}

# Compiles SCRIPT for RUNTIME as its users would and runs it, both as the case suite does
# (compile.sh, launch.sh); the printed lines go to stdout, nothing on failure.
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
run_figures() {
  awk -v target=$period '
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
# await row itself).
# Each row's figures also go to $work/bounds.txt for the bounds' table: runtime, loop
# (clawait, previous or await), as RUNTIME@SETTING, lowest share within 500 us, the median average's distance
# from the period in %, the median CPU above await's (- for await), the spread of the
# ends from the schedule, the longest period, and the first wait's and the next's worst
# distance from the period.
row() { # RUNTIME SETTING LOOP AWAIT_CPUS KEY
  awk -v runtime="$(setting_name "$1" "$2")" -v id="$1@$2" -v loop="$3" -v target=$period -v want=$frames -v awaitfile="$4" -v key="$5" -v bounds="$work/bounds.txt" '
    '"$awk_median"'
    $1 != want { short++; next }
    { r++; avg[r] = $2; first[r] = $6; cpu[r] = $7; c[NR] = $7; second[r] = $10
      d = $6 - target; if (d < 0) d = -d; if (d > firstworst) firstworst = d
      d = $10 - target; if (d < 0) d = -d; if (d > secondworst) secondworst = d
      if (r == 1 || $3 < near) near = $3; if (r == 1 || $4 < low) low = $4; if ($5 > high) high = $5
      if (r == 1 || $9 - $8 > late - early) { early = $8; late = $9 } }
    END {
      if (r == 0) { printf "| %s | %s | no run gave %d frames | | | | | | |\n", runtime, loop, want; exit }
      if (awaitfile != "") {
        k = 0; m = 0
        while ((getline line < awaitfile) > 0) { k++; if ((k in c) && line != "-") above[++m] = c[k] - line }
        extra = m ? sprintf("%+.1f points", median(above, m)) : ""; plus = m ? median(above, m) : "-"
      } else { extra = "(the base)"; plus = "-" }
      a = median(avg, r); lo = cpu[1]; hi = cpu[1]
      for (i = 2; i <= r; i++) { if (cpu[i] < lo) lo = cpu[i]; if (cpu[i] > hi) hi = cpu[i] }
      f1 = median(first, r); f2 = median(second, r)
      printf "| %s | %s | %.1f (%+.3f %%) | %.1f %% | %d .. %d | %d .. %+d | %d (%+d), %d (%+d) | %.1f %% (%.1f to %.1f) | %s |\n",
        runtime, loop, a, 100 * (a - target) / target, near, low, high, early, late,
        f1, f1 - target, f2, f2 - target, median(cpu, r), lo, hi, extra
      print id, key, near, 100 * (a - target) / target, plus, late - early, high, firstworst, secondworst >> bounds
      if (short) printf "| %s | %s: %d of the runs failed or ran short | | | | | | | |\n", runtime, loop, short
    }'
}

loops="clawait await"
[ -n "$previous_module" ] && loops="clawait previous await"

# Every loop RUNS times on each runtime, the loops taken in turn (so that a change in the
# machine's load falls on all of them alike), then one row per loop.
table() { # SUFFIX RUNTIME...
  local suffix=$1 runtime loop out r setting at gui=0; shift
  [ -n "$suffix" ] && gui=1
  echo "| runtime | loop | average period, µs | within ±500 µs of $period | shortest .. longest, µs | from the schedule, µs | first wait, then the next, µs | CPU, share of a core | CPU above \`await $((period / 1000))\`'s |"
  echo "|---|---|---:|---:|---:|---:|---:|---:|---:|"
  for runtime in "$@"; do
    [ "$only" = "  " ] || [[ $only == *" $runtime "* ]] || continue
    if [ ! -f "$runtimes/$runtime/built" ]; then echo "| $runtime | not built | | | | | | | |"; continue; fi
    for setting in $(settings_of "$runtime"); do
      at="$work/$runtime$suffix@$setting"
      for loop in $loops; do
        pacing_script $loop $gui "$runtime" "$setting" > "$work/pace_$loop${suffix}_${runtime}_${setting/-/x}.hsp"
        : > "$at-$loop.figures"
      done
      for r in $(seq "$runs"); do
        for loop in $loops; do
          echo "bench-pacing: $(setting_name "$runtime" "$setting"), $loop, run $r of $runs" >&2
          out=$(run_script "$runtime" "pace_$loop${suffix}_${runtime}_${setting/-/x}") || out=
          [ -z "$keep" ] || printf '%s\n' "$out" > "$keep/${runtime}_${setting/-/x}_${loop}_$r.txt"
          echo "$(run_figures <<< "$out")" >> "$at-$loop.figures"    # a line a run
        done
      done
      awk -v want=$frames '{ print ($1 == want ? $7 : "-") }' "$at-await.figures" > "$at-await.cpu"
      for loop in $loops; do
        base="$at-await.cpu"; [ "$loop" = await ] && base=
        row "$runtime" "$setting" "$(loop_name $loop)" "$base" "$loop" < "$at-$loop.figures"
      done
    done
  done
}

# The edges run on the coarse runtime: no spell through its warm-up, then the spell set to
# start and end at fixed times from now, and each frame's lap and the process's CPU time
# so far.
edges_script() { # MODE (clawait | await | previous) FORM
  local wait_line
  wait_line=$(wait_line "$1")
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
# and the spread of the ends from the schedule.
edge_rows() { # LOOP KEY FORM FILE...
  local loop=$1 key=$2 form=$3; shift 3
  awk -v loop="$loop" -v key="$key" -v form="$form" -v target=$period -v from=$spell_from -v to=$spell_to -v bounds="$work/bounds.txt" '
    '"$awk_median"'
    FNR == 1 { file++; at = 0; k = 0; used0 = 0 }
    /^lap [0-9]/ {
      p = $2; k++; at += p
      part = at < from * 1000 ? 1 : at < to * 1000 ? 2 : at < (to + 1000) * 1000 ? 3 : 4
      if (!(file SUBSEP part in n)) { startat[file, part] = at - p; startused[file, part] = used0 }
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
          if (!(f SUBSEP part in n)) continue
          r++; share = 100 * near[f, part] / n[f, part]; if (r == 1 || share < worst) worst = share
          avg[r] = sum[f, part] / n[f, part]
          cpu[r] = 100 * (endused[f, part] - startused[f, part]) / (endat[f, part] - startat[f, part])
          frames[r] = n[f, part]
          if (r == 1 || hi[f, part] - lo[f, part] > late - early) { early = lo[f, part]; late = hi[f, part] }
        }
        if (r == 0) continue
        a = median(avg, r)
        printf "| %s | %s | %d | %.1f %% | %.1f (%+.3f %%) | %d .. %+d | %.1f %% |\n",
          loop, names[part], median(frames, r), worst, a, 100 * (a - target) / target, early, late, median(cpu, r)
        print "spell", key, form, part, worst, 100 * (a - target) / target, median(cpu, r), late - early >> bounds
      }
    }' "$@"
}

edges_table() {
  local loop r name files form
  [ "$only" = "  " ] || [[ $only == *" $coarse_runtime "* ]] || return 0
  if [ ! -f "$runtimes/$coarse_runtime/built" ]; then echo "$coarse_runtime is not built."; return 0; fi
  echo "| loop | part of the run | frames | within ±500 µs of $period | average period, µs | from the schedule, µs | CPU, share of a core |"
  echo "|---|---|---:|---:|---:|---:|---:|"
  for form in $(settings_of "$coarse_runtime"); do
    for loop in $loops; do edges_script $loop "$form" > "$work/edges_${loop}_$form.hsp"; done
    for r in $(seq "$runs"); do
      for loop in $loops; do
        echo "bench-pacing: $(setting_name "$coarse_runtime" "$form"), the spell, $loop, run $r of $runs" >&2
        run_script "$coarse_runtime" "edges_${loop}_$form" > "$work/edges-$loop-$form-$r.txt" || : > "$work/edges-$loop-$form-$r.txt"
      done
    done
    for loop in $loops; do
      name="$(loop_name $loop), $(setting_name "$coarse_runtime" "$form" | sed 's/^[^,]*, //')"
      files=()
      for r in $(seq "$runs"); do [ -s "$work/edges-$loop-$form-$r.txt" ] && files+=("$work/edges-$loop-$form-$r.txt"); done
      if [ ${#files[@]} = 0 ]; then echo "| $name | did not run | | | | | |"; else edge_rows "$name" "$loop" "$form" "${files[@]}"; fi
    done
  done
}

# The bounds this clawait is held to, from the rows above: win32-gui-fine at each interrupt
# period, every other runtime with fine timers (and none worse than the previous release's
# clawait), win32-cl-tick, the coarse runtime's runs coarse throughout in each form, and the
# edges run's spell and what follows it in each form. Each figure is the worst of its rows.
bounds_table() {
  [ -s "$work/bounds.txt" ] || return 0
  awk -v coarse=$coarse_runtime -v fine=$fine_runtime -v tick=15625 -v target=$period -v previous=$previous_name '
    function worse(name, v, better_low) { if (!(name in w) || (better_low ? v > w[name] : v < w[name])) w[name] = v }
    function abs(v) { return v < 0 ? -v : v }
    function met(ok) { return ok ? "met" : "**not met**" }
    $1 == "spell" { if ($2 == "clawait") { forms[$3] = 1; k = $3 SUBSEP $4; part[k] = 1; within[k] = $5; avg[k] = $6; cpu[k] = $7; spread[k] = $8 }; next }
    { split($1, id, "@"); row = (id[1] == "win32-cl-tick") ? "tick" : (id[1] == coarse) ? "coarse" id[2] : (id[1] == fine) ? "fine" id[2] : "other" }
    $2 == "previous" && $5 != "-" { prev[$1] = $5; next }
    $2 != "clawait" { next }
    { worse(row "within", $3, 0); worse(row "avg", abs($4), 1); if ($5 != "-") { worse(row "cpu", $5, 1); mine[$1] = $5 }
      worse(row "spread", $6, 1); worse(row "high", $7, 1); n[row]++; if (row == "other") others[$1] = 1
      if (row != "tick" && row !~ /^coarse/ && id[1] !~ /-(arm64|armhf)-/) { worse("firstcall", $8, 1); worse("nextcall", $9, 1); nstart++ } }
    END {
      # above the previous release by a tenth of a point or more, the precision of the tables
      for (r in others) if ((r in prev) && (r in mine) && mine[r] - prev[r] >= 0.1) { sub(/@-$/, "", r); worst_prev = worst_prev " " r }
      print "| where | frames within ±500 µs | average period, from 16,667 µs | CPU above `await 16`'"'"'s | |"
      print "|---|---:|---:|---:|---|"
      split("10000 9994 9766", ps, " ")
      for (i = 1; i <= 3; i++) { r = "fine" ps[i]; if (n[r]) printf "| %s, %g ms | ≥ %.1f %% | within %.3f %% | ≤ %+.1f points | %s |\n",
        fine, ps[i] / 10000, w[r "within"], w[r "avg"], w[r "cpu"], met(w[r "within"] >= 99.5 && w[r "avg"] <= 0.02 && w[r "cpu"] <= 1) }
      if (n["other"]) printf "| every other runtime with fine timers (%d) | ≥ %.1f %% | within %.3f %% | ≤ %+.1f points%s | %s |\n",
        n["other"], w["otherwithin"], w["otheravg"], w["othercpu"], worst_prev == "" ? ", none above " previous "'"'"'s" : ", above " previous "'"'"'s on" worst_prev,
        met(w["otherwithin"] >= 99.5 && w["otheravg"] <= 0.02 && w["othercpu"] <= 2 && worst_prev == "")
      if (nstart) printf "| the first call of a run and the next, every run (fine timers, but under qemu-user: %d) | %d µs and %d µs from the period at most | | | %s |\n",
        nstart, w["firstcall"], w["nextcall"], met(w["firstcall"] <= 500 && w["nextcall"] <= 500)
      if (n["tick"]) printf "| win32-cl-tick, every run | ≥ %.1f %% | within %.3f %% | ≤ %+.1f points | %s |\n",
        w["tickwithin"], w["tickavg"], w["tickcpu"], met(w["tickwithin"] >= 99.5 && w["tickavg"] <= 0.02 && w["tickcpu"] <= 3)
      names[1] = "one grid"; names[2] = "from each wait'"'"'s start"
      for (f = 1; f <= 2; f++) {
        r = "coarse" f
        if (n[r]) printf "| %s coarse throughout, %s | ends spread over %d µs (a tick: %d), longest period %d | within %.3f %% | ≤ %+.1f points | %s |\n",
          coarse, names[f], w[r "spread"], tick, w[r "high"], w[r "avg"], w[r "cpu"], met(w[r "spread"] < tick && w[r "high"] <= tick + target && w[r "avg"] <= 0.1 && w[r "cpu"] <= 3)
        if ((f SUBSEP 2) in part) printf "| the spell in the edges run, %s | ends spread over %d µs | %+.3f %%, its frames moving onto the tick once | %.1f %% of a core | %s |\n",
          names[f], spread[f, 2], avg[f, 2], cpu[f, 2], met(spread[f, 2] < tick)
        if (((f SUBSEP 1) in part) && ((f SUBSEP 4) in part)) printf "| from a second after the spell ends, %s | %.1f %% | within %.3f %% | %.1f %% of a core, %.1f before the spell | %s |\n",
          names[f], within[f, 4], abs(avg[f, 4]), cpu[f, 4], cpu[f, 1], met(within[f, 4] >= 99.5 && abs(avg[f, 4]) <= 0.02 && cpu[f, 4] <= cpu[f, 1] + 1)
      }
    }' "$work/bounds.txt"
}

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
console=$(table "" $(runtimes_with console))
gui=$(table _gui $(runtimes_with gui))
edges=$(edges_table)
bounds=$(bounds_table)
cat <<EOF
## Frame pacing: \`clawait\` against \`await\`

Run on $(date -u +%Y-%m-%d), CPU: ${cpu:-unknown}, $(nproc) cores, $(wine --version 2>/dev/null || echo "no Wine"),
$runs runs of each loop${cpus:+, each under \`taskset -c $cpus\`}.
Reproduce with \`tools/bench-pacing.sh\` (\`PACING_RUNS\`, \`PACING_CPUS\`: see its head).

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

### The coarse spell and its edges ($coarse_runtime)

Each run, in each form of a coarse wait, sets the spell from $spell_from ms to $spell_to ms after its warm-up and runs
$edge_frames frames from there, the window drawn as above: fine timers, coarse ones, then
fine again. A part is the frames that ended in it; its CPU is the process's CPU time
over those frames (the median run's), its other figures as in the tables above, "from
the schedule" counted from the first frame after the warm-up (the widest run's).

$edges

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
