#!/usr/bin/env bash
# A script that never calls clawait must not grow by its code: compiled as the users of
# each kind of runtime compile it (compile.sh: both compilers, the 64-bit headers, the
# UTF-8 mode) against the release's headers and against the same headers cut before the
# pacing module, the objects must be the same bytes.
# Usage: check_unused_pacing.sh BUILD_DIR RELEASE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1 release=$2
# One runtime for each way of compiling: Linux, Windows, 64-bit Windows, UTF-8.
runtimes=(linux-cl win32-cl win64-cl win32-utf8-gui win64-gui)
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/cut/common"
cp "$release/common/"*.as "$tmp/cut/common/"
for f in chronolap.as chronolap64.as; do
  awk '/^#module chronolap_pacing/ { skip = 1 } skip && /^#global/ { skip = 0; next } !skip' \
    "$release/common/$f" > "$tmp/cut/common/$f"
  grep -q clawait "$release/common/$f" && ! grep -q '^#deffunc clawait' "$tmp/cut/common/$f" ||
    { echo "FAIL: $f has no pacing module to leave out"; exit 1; }
done
fail=0
for runtime in "${runtimes[@]}"; do
  for headers in shipped cut; do
    from=$release; [ $headers = cut ] && from=$tmp/cut
    dir=$tmp/$runtime-$headers
    mkdir -p "$dir"
    printf '#include "chronolap.as"\n\tclinit\n\tcllap v : mes v\n\tmes clpeekc()\n' > "$dir/script.hsp"
    bash "$here/compile.sh" "$runtime" "$build" "$from" "$dir" script.hsp > "$dir/compile.log" 2>&1 ||
      { echo "FAIL: $runtime: the script does not compile with the $headers headers"; cat "$dir/compile.log"; fail=1; }
  done
  cmp -s "$tmp/$runtime-shipped/script.ax" "$tmp/$runtime-cut/script.ax" ||
    { echo "FAIL: $runtime: the unused clawait adds to the object"; fail=1; }
done
[ $fail = 0 ] && echo "${#runtimes[@]} passed, 0 failed" || echo "failures above"
exit $fail
