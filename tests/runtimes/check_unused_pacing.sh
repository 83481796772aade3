#!/usr/bin/env bash
# A script that never calls clawait must not grow by its code: compiled against the
# release's chronolap.as and against the same header cut before the pacing module, with
# both compilers, the objects must be the same bytes.
# Usage: check_unused_pacing.sh BUILD_DIR RELEASE_DIR
set -euo pipefail
build=$1 release=$2
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/shipped" "$tmp/cut" "$tmp/src"
for dir in shipped cut; do cp "$build/hspcmp/src/common/"* "$tmp/$dir/"; done
cp "$release/common/chronolap.as" "$tmp/shipped/"
awk '/^#module chronolap_pacing/ { skip = 1 } skip && /^#global/ { skip = 0; next } !skip' \
  "$release/common/chronolap.as" > "$tmp/cut/chronolap.as"
grep -q clawait "$tmp/shipped/chronolap.as" && ! grep -q '^#deffunc clawait' "$tmp/cut/chronolap.as" ||
  { echo "FAIL: the header has no pacing module to leave out"; exit 1; }
printf '#include "chronolap.as"\n\tclinit\n\tcllap v : mes v\n\tmes clpeekc()\n' > "$tmp/src/script.hsp"
fail=0
for compiler in hspcmp hspcmp-win; do
  for dir in shipped cut; do
    (cd "$tmp/src" && "$build/hspcmp/$compiler" --compath="$tmp/$dir/" -o"$dir.ax" script.hsp > /dev/null)
  done
  cmp -s "$tmp/src/shipped.ax" "$tmp/src/cut.ax" || { echo "FAIL: $compiler: the unused clawait adds to the object"; fail=1; }
done
[ $fail = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $fail
