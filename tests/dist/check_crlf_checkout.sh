#!/usr/bin/env bash
# A checkout with CRLF line ends (Git's autocrlf on Windows) must stage the same headers,
# help and Japanese samples: stages a CRLF copy of the release sources and compares its
# common/, help and samples (the Linux ones keep LF) and readme with the release's.
# Usage: check_crlf_checkout.sh SOURCE_DIR RELEASE_DIR VERSION DATE
set -euo pipefail
src=$1 out=$2 version=$3 date=$4
tree="$out/chronolap-$version"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/src" "$tmp/win32" "$tmp/win64" "$tmp/x86_64" "$tmp/arm64" "$tmp/armhf"
cp -R "$src/hsp" "$src/LICENSE" "$tmp/src/"
mkdir -p "$tmp/src/docs" && cp "$src/docs/pacing.png" "$tmp/src/docs/"
find "$tmp/src" -type f ! -name '*.png' -exec sed -i 's/\r*$/\r/' {} +
cp "$tree/Chronolap.dll" "$tree/Chronotick.dll" "$tmp/win32/"
cp "$tree/Chronolap64.dll" "$tree/Chronotick64.dll" "$tmp/win64/"
for arch in x86_64 arm64 armhf; do cp "$tree/linux/$arch/libchronolap.so" "$tmp/$arch/"; done
bash "$src/tools/stage-release.sh" "$tmp/src" "$tmp/out" "$version" "$date" \
  "$tmp/win32" "$tmp/win64" "$tmp/x86_64" "$tmp/arm64" "$tmp/armhf" > /dev/null
fail=0
for f in "$tree"/common/*.as "$tree"/hsphelp/*.hs "$tree"/linux/hsphelp*/*.hs "$tree"/linux/readme_ja.txt "$tree"/readme.txt \
         "$tree"/sample/ja/*.hsp "$tree"/linux/sample/ja/*.hsp; do
  rel=${f#"$tree"/}
  cmp -s "$f" "$tmp/out/chronolap-$version/$rel" || { echo "FAIL: $rel differs when staged from a CRLF checkout"; fail=1; }
done
[ $fail = 0 ] && echo "1 passed, 0 failed" || echo "0 passed, 1 failed"
exit $fail
