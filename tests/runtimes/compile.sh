#!/usr/bin/env bash
# Compiles a script for one runtime of the table as that runtime's users compile, leaving the
# script as it is: a small wrapper includes the header they start with (hsp3_64.as,
# hsp3utf.as: stand-ins of ours, the archive has neither; HSP's own hsp3dish.as or
# hgimg4.as) and then the script, so the compiler's messages give the script's own lines.
# A script that includes that header itself gets it where it does, and not ahead of it.
# The compiler is the runtime's host release's, and its common folder holds that release's
# headers and the kit's; on 64-bit Windows each shipped header there is its 64-bit twin, so
# the script's `#include "chronolap.as"` reads what a 64-bit user's "chronolap64.as" is; a
# UTF-8 runtime's scripts are read and written as UTF-8 (-i -u). Used by the cases, the
# pacing benchmark and the unused-clawait check alike.
# Usage: compile.sh RUNTIME BUILD_DIR RELEASE_DIR WORK_DIR SCRIPT [COMPILER_OPTION...]
#   SCRIPT is a file in WORK_DIR, beside any script it includes; the compiler's output goes
#   to stdout, the object to WORK_DIR/NAME.ax. Else one line on stderr says why, quoting the
#   compiler's own error lines: status 1 for a script that does not compile (its lines also
#   one a line in WORK_DIR/NAME.said), 2 for anything else (a wrong call, no compiler, no
#   staged release).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/runtime-table.sh"
[ $# -ge 5 ] || { echo "usage: compile.sh RUNTIME BUILD_DIR RELEASE_DIR WORK_DIR SCRIPT [COMPILER_OPTION...]" >&2; exit 2; }
runtime=$1 build=$(realpath -m "$2") release=$(realpath -m "$3") work=$(realpath -m "$4") name=$5; shift 5
runtime_row "$runtime" || exit 2
# The compiler of the runtime's host release: HSP 3.7's in two builds, one per platform macro;
# another release's (hspcmp-RELEASE) as it builds, HSP 3.6's defining no platform macro.
compiler_dir=$build/hspcmp
[ "$rt_host" = "$default_host" ] || compiler_dir=$build/hspcmp-$rt_host
compiler=$compiler_dir/hspcmp
[ "$rt_platform" = windows ] && [ "$rt_host" = "$default_host" ] && compiler=$compiler_dir/hspcmp-win
[ -x "$compiler" ] || { echo "compile: no compiler at $compiler (see $compiler_dir/build.log)" >&2; exit 2; }
headers=("$release"/common/*.as)
[ -f "${headers[0]}" ] || { echo "compile: no staged release at $release (no common/*.as)" >&2; exit 2; }
[ -f "$work/$name" ] || { echo "compile: no script $work/$name" >&2; exit 2; }

common=$work/common
rm -rf "$common" && mkdir -p "$common"
cp "$compiler_dir/src/common/"* "$common/"
cp "${headers[@]}" "$common/"
if [ "$rt_platform" = windows ] && [ "$rt_arch" = x86_64 ]; then
  # Every shipped header NAME.as that has a 64-bit twin NAME64.as.
  for twin in "$release"/common/*64.as; do
    base=$(basename "$twin" 64.as)
    [ ! -f "$release/common/$base.as" ] || cp "$twin" "$common/$base.as"
  done
fi
# A stand-in of ours goes in the common folder, whether the wrapper or the script includes
# it; HSP's own (hsp3dish.as, hgimg4.as) is there already.
[ "$rt_header" = - ] || [ ! -f "$here/$rt_header" ] || cp "$here/$rt_header" "$common/"
wrapper=${name%.hsp}.compile.hsp
{
  if [ "$rt_header" != - ] && ! grep -qiE "^[[:space:]]*#include[[:space:]]+\"$rt_header\"" "$work/$name"; then
    echo "#include \"$rt_header\""
  fi
  echo "#include \"$name\""
} > "$work/$wrapper"
options=()
[ "$rt_strings" = utf8 ] && options=(-i -u)

ax="${name%.hsp}.ax"
rm -f "$work/$ax" "$work/${name%.hsp}.said"
status=0
out=$(cd "$work" && "$compiler" "${options[@]}" "$@" --compath="$common/" -o"$ax" "$wrapper" 2>&1) || status=$?
echo "$out"
if [ $status -ne 0 ] || [ ! -f "$work/$ax" ] || grep -q '#Error' <<<"$out"; then
  # The compiler's own lines but its banners, notes and totals, and the wrapper's part in the
  # chain of includes.
  awk -v wrapper="[$wrapper]" '
    /^#(HSP |Use file|Uninitalized variable|Code size|Vars |No error detected|Delete )/ || /^[ \t]*$/ { next }
    { sub(/\r$/, "") }
    index($0, wrapper) || seen[$0]++ { next }
    { print }' <<<"$out" > "$work/${name%.hsp}.said"
  said=$(head -n 6 "$work/${name%.hsp}.said" | awk '{ printf "%s%s", (NR > 1 ? " | " : ""), $0 }')
  echo "compile: $name does not compile for $runtime: ${said:-the compiler says nothing (status $status)}" >&2
  exit 1
fi
