#!/usr/bin/env bash
# Runs one row of the script table on one real HSP runtime: compiles the script as a
# user would (the release's headers in the compiler's common folder), runs it through
# that runtime's launcher and checks what it printed and how it ended. Every step that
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
# Now set: case_script case_end (end N | error N | runs SECONDS) case_expected (a file).

case $runtime in
  win32-cl | win64-cl | win32-gui) launcher=launch-windows.sh compiler=hspcmp-win ;;
  linux-cl | linux-arm64-cl | linux-armhf-cl) launcher=launch-linux.sh compiler=hspcmp ;;
  dish) launcher=launch-hsp3dish.sh compiler=hspcmp ;;
  *) fail "unknown runtime" ;;
esac
runtime_dir="$build/$runtime"
[ -f "$runtime_dir/built" ] || fail "the runtime did not build: see $runtime_dir/build.log"
[ -x "$build/hspcmp/$compiler" ] || fail "the compiler did not build: see $build/hspcmp/build.log"

# The compiler's common folder as an HSP user has it: HSP's own headers, ours copied in.
common="$log/common"
mkdir -p "$common"
cp "$build/hspcmp/src/common/"* "$common/"
cp "$release/common/"*.as "$here/hsp3_64.as" "$common/"

# The script beside the other scripts it may include. The 64-bit runtime's users start
# with hsp3_64.as and take the 64-bit headers.
work="$log/work"
name=$(basename "$case_script")
case $case_script in
  "$here"/scripts/*) cp "$here"/scripts/*.hsp "$work/" ;;
  *) cp "$case_script" "$work/" ;;
esac
if [ "$runtime" = win64-cl ]; then
  for f in "$work"/*.hsp; do sed -i 's/"chronolap\.as"/"chronolap64.as"/; s/"chronotick\.as"/"chronotick64.as"/' "$f"; done
  sed -i '1i #include "hsp3_64.as"' "$work/$name"
fi
(cd "$work" && "$build/hspcmp/$compiler" --compath="$common/" "$name") > "$log/compile.log" 2>&1
ax="${name%.hsp}.ax"
[ -f "$work/$ax" ] && ! grep -q '#Error' "$log/compile.log" || fail "the script does not compile: see $log/compile.log"

gui=()
limit=120
case $case_end in
  runs\ *) seconds=${case_end#runs }; gui=("$seconds" "$log/screenshot.png"); limit=$((seconds + 90)) ;;
esac
timeout -k 10 "$limit" bash "$here/$launcher" "$runtime" "$runtime_dir" "$release" "$work" "$ax" "${gui[@]}" \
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
    # A blank window on the screen's background is two colours; anything drawn adds more.
    colours=$(identify -format '%k' "$log/screenshot.png" 2>/dev/null || echo 0)
    [ "$colours" -gt 2 ] || fail "the screenshot is blank ($colours colours): $log/screenshot.png"
    lines_match "$log/expected.txt" <(head -n "$(grep -c '' "$log/expected.txt")" "$log/stdout.txt") > "$log/diff.txt" ||
      fail "printed other lines first: $(head -3 "$log/diff.txt")"
    ;;
  *) fail "the table gives no ending for this case ('$case_end')" ;;
esac
echo "ok [$case on $runtime]" | tee "$log/result.txt"
