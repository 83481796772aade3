#!/usr/bin/env bash
# Runs one row of the script table on one real HSP runtime: compiles the script as a
# user of that runtime would (compile.sh), runs it (launch.sh) and checks what it printed,
# how it ended and, for a GUI run, what its window shows. Every step that
# fails says which one did, naming the script and the runtime, so a runtime that did not
# build, a script that does not compile and a crash never read as a pass.
# Usage: run-case.sh TABLE CASE RUNTIME BUILD_DIR RELEASE_DIR
#        run-case.sh --list TABLE      (prints "CASE RUNTIME" for every pair the table asks for)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/case-table.sh"

if [ "${1:-}" = --list ]; then
  table_pairs "$2"
  exit 0
fi

table=$1 case=$2 runtime=$3 build=$4 release=$5
log="$build/logs/$case@$runtime"
rm -rf "$log" && mkdir -p "$log/work"
fail() { echo "FAIL [$case on $runtime]: $*" | tee "$log/result.txt"; exit 1; }

table_case "$table" "$case" || fail "no such case in $table"
# Now set: case_script case_end (end N | error N | runs SECONDS) case_shows case_expected (a file).

runtime_row "$runtime" || fail "no runtime $runtime in $runtime_table"
runtime_dir="$build/$runtime"
[ -f "$runtime_dir/built" ] || fail "the runtime did not build: see $runtime_dir/build.log"

# The script beside the other scripts it may include, compiled as this runtime's users
# compile it.
work="$log/work"
name=$(basename "$case_script")
case $case_script in
  "$here"/scripts/*) cp "$here"/scripts/*.hsp "$work/" ;;
  *) cp "$case_script" "$work/" ;;
esac
bash "$here/compile.sh" "$runtime" "$build" "$release" "$work" "$name" > "$log/compile.log" 2>&1 ||
  fail "the script does not compile: $(tail -n 1 "$log/compile.log"); see $log/compile.log"
ax="${name%.hsp}.ax"

gui=()
limit=120
case $case_end in
  runs\ *) seconds=${case_end#runs }; gui=("$seconds" "$log/screenshot.png"); limit=$((seconds + 90)) ;;
esac
timeout -k 10 "$limit" bash "$here/launch.sh" "$runtime" "$runtime_dir" "$release" "$work" "$ax" "${gui[@]}" \
  > "$log/stdout.raw" 2> "$log/stderr.txt"
status=$?
tr -d '\r' < "$log/stdout.raw" > "$log/stdout.txt"

[ "$status" -eq 124 ] || [ "$status" -eq 137 ] && fail "the runtime hung (killed after $limit s); output in $log"
# A signal shows as 128 + its number; the runtimes' own error exit is 255.
[ "$status" -gt 128 ] && [ "$status" -le 192 ] && fail "the runtime crashed (signal $((status - 128))); output in $log"
grep -qE 'Unhandled (page fault|exception)|wine: .*(crash|exception)' "$log/stderr.txt" &&
  fail "the runtime crashed under Wine; see $log/stderr.txt"

case $case_end in
  end\ *)
    want=${case_end#end }
    [ "$status" -eq "$want" ] || fail "ended with status $status, not $want; output in $log"
    lines_match "$log/expected.txt" "$log/stdout.txt" > "$log/diff.txt" || fail "printed other lines: $(head -3 "$log/diff.txt")"
    ;;
  error\ *)
    # The runtime reports "#Error N" (on stdout, or stderr for HSP3Dish) and exits non-zero;
    # what the script printed before it must match.
    want=${case_end#error }
    [ "$status" -ne 0 ] || fail "ended with status 0, not with error $want"
    grep -qE "^#Error $want([^0-9]|$)" "$log/stdout.txt" "$log/stderr.txt" || fail "did not report error $want; output in $log"
    lines_match "$log/expected.txt" <(sed '/^#Error/,$d' "$log/stdout.txt") > "$log/diff.txt" ||
      fail "printed other lines: $(head -3 "$log/diff.txt")"
    ;;
  runs\ *)
    [ "$status" -eq 0 ] || fail "stopped with status $status within $seconds s; output in $log"
    [ -s "$log/screenshot.png" ] || fail "no screenshot was taken"
    lines_match "$log/expected.txt" <(head -n "$(grep -c '' "$log/expected.txt")" "$log/stdout.txt") > "$log/diff.txt" ||
      fail "printed other lines first: $(head -3 "$log/diff.txt")"
    # What the window shows, read back from the screenshot: a blank or black window, or
    # one that shows something else, fails here.
    [ -n "$case_shows" ] || fail "the table says nothing the window must show (\"| shows TEXT\")"
    colours=$(identify -format '%k' "$log/screenshot.png" 2>/dev/null || echo 0)
    [ "$colours" -gt 2 ] || fail "the screenshot is blank ($colours colours): $log/screenshot.png"
    bash "$here/read-screen.sh" "$log/screenshot.png" > "$log/screen.txt" 2>"$log/screen-ocr.log" ||
      fail "the screenshot could not be read: see $log/screen-ocr.log"
    for word in $case_shows; do
      grep -qiF -- "$word" "$log/screen.txt" ||
        fail "the window does not show \"$word\" (read: $(tr '\n' ' ' < "$log/screen.txt" | cut -c1-120)); see $log/screenshot.png"
    done
    ;;
  *) fail "the table gives no ending for this case ('$case_end')" ;;
esac
echo "ok [$case on $runtime]" | tee "$log/result.txt"
