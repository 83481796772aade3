#!/usr/bin/env bash
# Lays out what an HSP user unpacks into the HSP folder, and zips it:
#   Chronolap.dll Chronotick.dll common/ hsphelp/ (hsphelp/ja/ in Shift_JIS) sample/ README.md LICENSE
# Text files get CRLF line ends, as Windows editors and HSP's tools expect; the archive's
# timestamps are fixed so that the same sources give the same zip.
# Usage: stage-release.sh SOURCE_DIR DLL_DIR OUT_DIR VERSION DATE
set -euo pipefail
src=$1 dlls=$2 out=$3 version=$4 date=$5
tree="$out/chronolap-$version"
rm -rf "$tree" "$out/chronolap-$version.zip"
mkdir -p "$tree/common" "$tree/hsphelp/ja" "$tree/sample"

to_crlf() { sed 's/\r$//; s/$/\r/'; }
crlf() { to_crlf < "$1" > "$2"; }
help_text() { sed "s/@PROJECT_VERSION@/$version/; s|@HELP_DATE@|$date|" "$1"; }

cp "$dlls/Chronolap.dll" "$dlls/Chronotick.dll" "$tree/"
for f in "$src"/hsp/common/*.as; do crlf "$f" "$tree/common/$(basename "$f")"; done
for f in "$src"/hsp/sample/*.hsp; do crlf "$f" "$tree/sample/$(basename "$f")"; done
for f in "$src"/hsp/hsphelp/*.hs.in; do help_text "$f" | to_crlf > "$tree/hsphelp/$(basename "$f" .in)"; done
for f in "$src"/hsp/hsphelp/ja/*.hs.in; do
  help_text "$f" | to_crlf | iconv -f UTF-8 -t SHIFT_JIS > "$tree/hsphelp/ja/$(basename "$f" .in)"
done
crlf "$src/README.md" "$tree/README.md"
crlf "$src/LICENSE" "$tree/LICENSE"

find "$tree" -exec touch -h -d "${date//\//-} 00:00:00" {} +
(cd "$tree" && LC_ALL=C find . -type f | LC_ALL=C sort | sed 's|^\./||' | TZ=UTC zip -q -X -@ "../chronolap-$version.zip")
echo "stage-release: $tree and $out/chronolap-$version.zip"
