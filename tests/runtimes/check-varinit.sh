#!/usr/bin/env bash
# HSP's strict option, #cmpopt varinit 1, makes a variable read before the compiler has
# seen it set an error: every shipped sample and a script that calls clawait must compile
# with it on, as each kind of runtime's users compile (compile.sh), with no
# "#Uninitalized variable" line in the compiler's output.
# Usage: check-varinit.sh BUILD_DIR RELEASE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 release=$2
# One runtime for each way of compiling: Linux, Windows, 64-bit Windows, UTF-8.
runtimes=(linux-cl win32-cl win64-cl win32-utf8-gui win64-gui)
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
printf '#include "chronolap.as"\n\tclawait 0\n\trepeat 3 : clawait 16667 : loop\n\tmes stat\n' > "$tmp/paced.hsp"
fail=0 checked=0
for runtime in "${runtimes[@]}"; do
  for script in "$release"/sample/*.hsp "$tmp/paced.hsp"; do
    name=$(basename "$script" .hsp)
    dir=$tmp/$runtime-$name
    mkdir -p "$dir"
    tr -d '\r' < "$script" > "$dir/$name.hsp"
    printf '#cmpopt varinit 1\n#include "%s.hsp"\n' "$name" > "$dir/strict.hsp"
    checked=$((checked + 1))
    if ! bash "$here/compile.sh" "$runtime" "$build" "$release" "$dir" strict.hsp > "$dir/compile.log" 2>&1; then
      echo "FAIL: $runtime: $name.hsp does not compile with varinit 1"; grep -E 'Uninitalized|error' "$dir/compile.log" | tail -n 3; fail=1
    elif grep -q 'Uninitalized variable' "$dir/compile.log"; then
      echo "FAIL: $runtime: $name.hsp reads a variable the compiler has not seen set"; grep 'Uninitalized' "$dir/compile.log"; fail=1
    fi
  done
done
[ $fail = 0 ] && echo "$checked compiled, 0 failed" || echo "failures above"
exit $fail
