#!/usr/bin/env bash
# Compiles a script for one runtime of the table as that runtime's users compile: the
# compiler's common folder holds HSP's own headers and the release's; on a runtime whose
# users start with a header (hsp3_64.as, hsp3utf.as: supplied here where the archive has
# none) the script starts with it; on 64-bit Windows every shipped header comes from
# its 64-bit twin; a UTF-8 runtime's scripts are read and written as UTF-8 (-i -u).
# Used by the cases, the pacing benchmark and the unused-clawait check alike.
# Usage: compile.sh RUNTIME BUILD_DIR RELEASE_DIR WORK_DIR SCRIPT [COMPILER_OPTION...]
#   SCRIPT is a file in WORK_DIR, beside any script it includes; the compiler's output goes
#   to stdout; WORK_DIR/NAME.ax on success, else a message on stderr and status 1.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/runtime-table.sh"
[ $# -ge 5 ] || { echo "usage: compile.sh RUNTIME BUILD_DIR RELEASE_DIR WORK_DIR SCRIPT [COMPILER_OPTION...]" >&2; exit 2; }
runtime=$1 build=$(realpath "$2") release=$(realpath "$3") work=$(realpath "$4") name=$5; shift 5
runtime_row "$runtime" || { echo "compile: no runtime '$runtime' in $runtime_table" >&2; exit 2; }
compiler=$build/hspcmp/hspcmp
[ "$rt_target" = _hspwin ] && compiler=$build/hspcmp/hspcmp-win
[ -x "$compiler" ] || { echo "compile: the compiler did not build: see $build/hspcmp/build.log" >&2; exit 1; }
[ -f "$work/$name" ] || { echo "compile: no script $work/$name" >&2; exit 2; }

common=$work/common
mkdir -p "$common"
cp "$build/hspcmp/src/common/"* "$common/"
cp "$release/common/"*.as "$common/"
options=()
if [ "$rt_header" != - ]; then
  cp "$here/$rt_header" "$common/"
  sed -i "1i #include \"$rt_header\"" "$work/$name"
fi
if [ "$rt_target" = _hspwin ] && [ "$rt_arch" = x86_64 ]; then
  # Every shipped header NAME.as that has a 64-bit twin NAME64.as.
  for twin in "$release"/common/*64.as; do
    base=$(basename "$twin" 64.as)
    [ -f "$release/common/$base.as" ] || continue
    for f in "$work"/*.hsp; do sed -i "s/\"$base\\.as\"/\"${base}64.as\"/" "$f"; done
  done
fi
[ "$rt_strings" = utf8 ] && options=(-i -u)

ax="${name%.hsp}.ax"
rm -f "$work/$ax"
out=$(cd "$work" && "$compiler" "${options[@]}" "$@" --compath="$common/" "$name" 2>&1)
status=$?
echo "$out"
if [ $status -ne 0 ] || [ ! -f "$work/$ax" ] || grep -q '#Error' <<<"$out"; then
  echo "compile: $name does not compile for $runtime" >&2
  exit 1
fi
