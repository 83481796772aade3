#!/usr/bin/env bash
# HSP's strict option, #cmpopt varinit 1, makes a variable read before the compiler has
# seen it set an error: every sample that ships for one runtime, and a script that calls
# clawait, must compile with it on as that runtime's users compile (compile.sh), with no
# "#Uninitalized variable" line in the compiler's output. CMake runs it for every runtime.
# Usage: check-varinit.sh RUNTIME BUILD_DIR RELEASE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/runtime-table.sh"
[ $# -eq 3 ] || { echo "usage: check-varinit.sh RUNTIME BUILD_DIR RELEASE_DIR" >&2; exit 2; }
runtime=$1 build=$2 release=$3
runtime_row "$runtime" || exit 2
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
printf '#include "chronolap.as"\n\tclawait 0\n\trepeat 3 : clawait 16667 : loop\n\tmes stat\n' > "$tmp/paced.hsp"
# The samples as this runtime's users have them: Chronotick's are for Windows, and the
# Japanese ones are Shift_JIS for Windows and UTF-8 under linux/ for Linux.
if [ "$rt_platform" = windows ]; then
  scripts=("$release"/sample/*.hsp "$release"/sample/ja/*.hsp)
else
  scripts=("$release"/sample/chronolap*.hsp "$release"/linux/sample/ja/*.hsp)
fi
fail=0 checked=0
for script in "${scripts[@]}" "$tmp/paced.hsp"; do
  name=$(basename "$script" .hsp)
  dir=$tmp/$checked-$name
  mkdir -p "$dir"
  cp "$script" "$dir/$name.hsp"
  printf '#cmpopt varinit 1\n#include "%s.hsp"\n' "$name" > "$dir/strict.hsp"
  checked=$((checked + 1))
  if ! bash "$here/compile.sh" "$runtime" "$build" "$release" "$dir" strict.hsp > "$dir/compile.log" 2>&1; then
    echo "FAIL: $runtime: ${script#"$release"/} does not compile with varinit 1: $(tail -n 1 "$dir/compile.log")"; fail=1
  elif grep -q 'Uninitalized variable' "$dir/compile.log"; then
    echo "FAIL: $runtime: ${script#"$release"/} reads a variable the compiler has not seen set:"
    grep 'Uninitalized' "$dir/compile.log" | sed 's/^/  /'; fail=1
  fi
done
[ $fail = 0 ] && echo "ok: $runtime: $checked scripts compiled with varinit 1" || echo "failures above"
exit $fail
