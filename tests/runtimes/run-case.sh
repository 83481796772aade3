#!/usr/bin/env bash
# Runs one case of the script table on one real HSP runtime: compiles the script as a user
# of that runtime would (compile.sh), runs it (launch.sh) and checks what it printed, how it
# ended and, for a GUI run, what its window shows. Every step that fails says which one did,
# naming the case and the runtime: a script that does not compile with the compiler's own
# error, a line printed wrong with the table's line that expected it. That the release, the
# compiler and the runtime are there is for the fixtures (fixture.sh) to say, once each.
# Usage: run-case.sh TABLE CASE RUNTIME BUILD_DIR RELEASE_DIR
#        run-case.sh --list TABLE      (checks the table; prints "CASE RUNTIME" for every pair)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/case-table.sh"

if [ "${1:-}" = --list ]; then
  table_pairs "$2"
  exit
fi

table=$1 case=$2 runtime=$3 build=$4 release=$5
where=$(shown "$table")
log="$build/logs/$case@$runtime"
rm -rf "$log" && mkdir -p "$log/work"
fail() { echo "FAIL [$case on $runtime]: $*" | tee "$log/result.txt"; exit 1; }
passed() { echo "ok [$case on $runtime]" | tee "$log/result.txt"; exit 0; }
# printed FILE: what was printed (a file, or a stream made from one) has exactly the case's
# expected lines, or the case fails on the first that differs.
printed() {
  lines_match "$log/expected.txt" "$1" "$where" "$case_line" > "$log/diff.txt" || fail "$(cat "$log/diff.txt"); output in $log"
}
# first_lines FILE: as many of its lines as the case expects, for a run whose end is not the
# script's (a timed run stopped from outside, a crash).
first_lines() { head -n "$(grep -c '' "$log/expected.txt")" "$1"; }

table_case "$table" "$case" "$release" || fail "no such case in $table"
# Now set: case_line case_script case_shows case_without and case_end (end N | error N |
# runs SECONDS | compile fails | crashes).
table_expected "$table" "$case" > "$log/expected.txt"
runtime_row "$runtime" 2>"$log/row.txt" || fail "$(cat "$log/row.txt")"
runtime_dir="$build/$runtime"
[ -f "$case_script" ] || fail "no script $case_script"

# A case "without" some files of the kit runs on a copy of the release that lacks them, as
# a user who did not copy them runs: the compiler, the folder and the library path see
# only what is left.
if [ -n "$case_without" ]; then
  cp -rs "$(realpath "$release")" "$log/release" || fail "cannot copy the release at $release"
  for file in $case_without; do
    found=$(find "$log/release" -name "$file" \( -type l -o -type f \) -print -delete)
    [ -n "$found" ] || fail "the release has no file $file to run without"
  done
  release=$log/release
fi

# The script beside the other scripts it may include, compiled as this runtime's users
# compile it; the compiler's own error lines are quoted.
work="$log/work"
name=$(basename "$case_script")
case $case_script in
  "$here"/scripts/*) cp "$here"/scripts/*.hsp "$work/" ;;
  # A readme: the script its quick start gives, with the 64-bit runtime's lines there.
  *.txt)
    name=quick_start.hsp wide=
    [ "$rt_platform/$rt_arch" = windows/x86_64 ] && wide=64
    bash "$here/quick-start.sh" "$case_script" $wide > "$work/$name" 2> "$log/quick-start.txt" ||
      fail "$(cat "$log/quick-start.txt") in $case_script"
    ;;
  *) cp "$case_script" "$work/" ;;
esac
status=0
bash "$here/compile.sh" "$runtime" "$build" "$release" "$work" "$name" > "$log/compile.log" 2> "$log/compile-error.txt" || status=$?
if [ "$case_end" = "compile fails" ]; then
  # The compiler must refuse the script, saying the lines (its banners and notes aside).
  [ "$status" -ne 0 ] || fail "the script compiled; the case expects the compiler to refuse it"
  [ "$status" -eq 1 ] || fail "$(sed 's/^compile: //' "$log/compile-error.txt" | tr '\n' ' ')"
  printed "$work/${name%.hsp}.said"
  passed
fi
[ "$status" -eq 0 ] || fail "$(sed 's/^compile: //' "$log/compile-error.txt" | tr '\n' ' ')(see $log/compile.log)"
ax="${name%.hsp}.ax"

gui=()
limit=120
case $case_end in
  runs\ *) seconds=${case_end#runs }; gui=("$seconds" "$log/screenshot.png"); limit=$((seconds + 90)) ;;
esac
timeout -k 10 "$limit" bash "$here/launch.sh" "$runtime" "$runtime_dir" "$release" "$work" "$ax" "${gui[@]}" \
  > "$log/stdout.txt" 2> "$log/stderr.txt"
status=$?

[ "$status" -eq 124 ] || [ "$status" -eq 137 ] && fail "the runtime hung (killed after $limit s); output in $log"
# A signal shows as 128 + its number; the runtimes' own error exit is 255.
crash=
[ "$status" -gt 128 ] && [ "$status" -le 192 ] && crash="crashed (signal $((status - 128)))"
grep -qE 'Unhandled (page fault|exception)|wine: .*(crash|exception)' "$log/stderr.txt" && crash="crashed under Wine"
[ -z "$crash" ] || [ "$case_end" = crashes ] || fail "the runtime $crash; output in $log"

case $case_end in
  end\ *)
    want=${case_end#end }
    [ "$status" -eq "$want" ] || fail "ended with status $status, not $want; output in $log"
    printed "$log/stdout.txt"
    ;;
  error\ *)
    # The runtime reports "#Error N" (on stdout, or stderr for HSP3Dish) and exits non-zero;
    # what the script printed before it must match.
    want=${case_end#error }
    [ "$status" -ne 0 ] || fail "ended with status 0, not with error $want"
    grep -qE "^#Error $want([^0-9]|$)" "$log/stdout.txt" "$log/stderr.txt" || fail "did not report error $want; output in $log"
    printed <(sed '/^#Error/,$d' "$log/stdout.txt")
    ;;
  runs\ *)
    [ "$status" -eq 0 ] || fail "stopped with status $status within $seconds s; output in $log"
    [ -s "$log/screenshot.png" ] || fail "no screenshot was taken"
    printed <(first_lines "$log/stdout.txt")
    # What the window shows, read back from the screenshot: a blank or black window, or
    # one that shows something else, fails here.
    colours=$(identify -format '%k' "$log/screenshot.png" 2>/dev/null || echo 0)
    [ "$colours" -gt 2 ] || fail "the screenshot is blank ($colours colours): $log/screenshot.png"
    bash "$here/read-screen.sh" "$log/screenshot.png" > "$log/screen.txt" 2>"$log/screen-ocr.log" ||
      fail "the screenshot could not be read: see $log/screen-ocr.log"
    for word in $case_shows; do
      grep -qiF -- "$word" "$log/screen.txt" ||
        fail "the window does not show \"$word\" (read: $(tr '\n' ' ' < "$log/screen.txt" | cut -c1-120)); see $log/screenshot.png"
    done
    ;;
  crashes)
    # What HSP itself does where a plug-in it could not load is called: the case shows it.
    [ -n "$crash" ] || fail "ended with status $status; the case expects the runtime to crash"
    printed <(first_lines "$log/stdout.txt")
    ;;
esac
passed
