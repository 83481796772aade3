#!/usr/bin/env bash
# A script that never calls clawait must not grow by its code: compiled for one runtime as
# its users compile (compile.sh: its compiler, the 64-bit headers, the UTF-8 mode) against
# the release's headers and against the same headers cut before the pacing module, the
# objects must be the same bytes. CMake runs it for every runtime of the table.
# Usage: check-unused-pacing.sh RUNTIME BUILD_DIR RELEASE_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 3 ] || { echo "usage: check-unused-pacing.sh RUNTIME BUILD_DIR RELEASE_DIR" >&2; exit 2; }
runtime=$1 build=$2 release=$3
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/cut/common"
cp "$release/common/"*.as "$tmp/cut/common/"
for f in chronolap.as chronolap64.as; do
  awk '/^#module chronolap_pacing/ { skip = 1 } skip && /^#global/ { skip = 0; next } !skip' \
    "$release/common/$f" > "$tmp/cut/common/$f"
  grep -q clawait "$release/common/$f" && ! grep -q '^#deffunc clawait' "$tmp/cut/common/$f" ||
    { echo "FAIL: $f has no pacing module to leave out"; exit 1; }
done
for headers in shipped cut; do
  from=$release; [ $headers = cut ] && from=$tmp/cut
  dir=$tmp/compiled-$headers
  mkdir -p "$dir"
  printf '#include "chronolap.as"\n\tclinit\n\tcllap v : mes v\n\tmes clpeekc()\n' > "$dir/script.hsp"
  bash "$here/compile.sh" "$runtime" "$build" "$from" "$dir" script.hsp > "$dir/compile.log" 2>&1 ||
    { echo "FAIL: $runtime: the script does not compile with the $headers headers"; cat "$dir/compile.log"; exit 1; }
done
cmp -s "$tmp/compiled-shipped/script.ax" "$tmp/compiled-cut/script.ax" ||
  { echo "FAIL: $runtime: the unused clawait adds to the object"; exit 1; }
echo "ok: $runtime: the unused clawait adds nothing"
