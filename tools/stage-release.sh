#!/usr/bin/env bash
# Lays out what an HSP user unpacks into the HSP folder, and zips it:
#   Chronolap.dll Chronotick.dll Chronolap64.dll Chronotick64.dll (Windows, 32- and 64-bit)
#   linux/x86_64 linux/arm64 linux/armhf: libchronolap.so (HSP 3 on Linux)
#   linux/hsphelp (Japanese) linux/hsphelp_en linux/sample/ja linux/readme_ja.txt: UTF-8
#   with LF, as HSP's Linux help command and editors read them
#   common/ (each HSP3 header with a 64-bit twin NAME64.as) hsphelp/ (hsphelp/ja/ in
#   Shift_JIS) sample/ (sample/ja/ in Shift_JIS) readme.txt readme_ja.txt (Shift_JIS) LICENSE
#   pacing.png (the frame periods the readmes' clawait part shows, which make bench draws)
# Text files for Windows get CRLF line ends, as Windows editors and HSP's tools expect;
# the archive's timestamps are fixed so that the same inputs give the same zip.
# Usage: stage-release.sh SOURCE_DIR OUT_DIR VERSION DATE WIN32_BIN WIN64_BIN LINUX_X86_64 LINUX_ARM64 LINUX_ARMHF
set -euo pipefail
src=$1 out=$2 version=$3 date=$4 win32=$5 win64=$6
linux_x86_64=$7 linux_arm64=$8 linux_armhf=$9
tree="$out/chronolap-$version"
rm -rf "$tree" "$out/chronolap-$version.zip"
mkdir -p "$tree/common" "$tree/hsphelp/ja" "$tree/sample/ja" "$tree/linux/x86_64" "$tree/linux/arm64" "$tree/linux/armhf" \
  "$tree/linux/hsphelp" "$tree/linux/hsphelp_en" "$tree/linux/sample/ja"

to_crlf() { sed 's/\r$//; s/$/\r/'; }
to_lf() { sed 's/\r$//'; }
crlf() { to_crlf < "$1" > "$2"; }
filled() { sed "s/@PROJECT_VERSION@/$version/g; s|@RELEASE_DATE@|$date|g" "$1"; }
shift_jis() { iconv -f UTF-8 -t SHIFT_JIS; }

# The 64-bit runtime's twin of a header: the same keywords, the 64-bit DLLs' names, its
# own include guard, and its own note on which runtime it serves. Line ends are taken off
# first, so a checkout with CRLF ends gives the same header.
sixty_four_header() {
  sed 's/\r$//' "$1" | sed -e 's/\(Chronolap\|Chronotick\)\.dll/\164.dll/g' -e 's/__\(chronolap\|chronotick\)__/__\164__/g' \
      -e '1s/^; \([a-z0-9_]*\)\.as - /; \164.as - /' |
    awk -v dll="$2" '!done && /^; Runtime/ { skip = 1; done = 1
        print "; Runtime: HSP3'"'"'s 64-bit runtime, hsp3_64 (" dll " beside the script or in the"
        print "; HSP folder). Start the script with #include \"hsp3_64.as\", then include this file."
        next }
      skip && /^$/ { skip = 0 }
      !skip'
}

cp "$win32/Chronolap.dll" "$win32/Chronotick.dll" "$win64/Chronolap64.dll" "$win64/Chronotick64.dll" "$tree/"
cp "$linux_x86_64/libchronolap.so" "$tree/linux/x86_64/"
cp "$linux_arm64/libchronolap.so" "$tree/linux/arm64/"
cp "$linux_armhf/libchronolap.so" "$tree/linux/armhf/"
chmod 644 "$tree"/*.dll "$tree"/linux/*/libchronolap.so
for f in "$src"/hsp/common/*.as; do
  name=$(basename "$f" .as)
  crlf "$f" "$tree/common/$name.as"
  # HSP2.x's declarations have no 64-bit twin: no HSP2.x script runs on hsp3_64.
  case $name in *_hsp2) continue ;; chronotick*) dll=Chronotick64.dll ;; *) dll=Chronolap64.dll ;; esac
  sixty_four_header "$f" "$dll" | to_crlf > "$tree/common/${name}64.as"
done
for f in "$src"/hsp/sample/*.hsp; do crlf "$f" "$tree/sample/$(basename "$f")"; done
# The samples with Japanese comments, made from one UTF-8 source as the help is: Shift_JIS
# for Windows, and UTF-8 under linux/ for the samples that run there (Chronolap's).
for f in "$src"/hsp/sample/ja/*.hsp; do
  name=$(basename "$f")
  to_crlf < "$f" | shift_jis > "$tree/sample/ja/$name"
  case $name in chronolap*) to_lf < "$f" > "$tree/linux/sample/ja/$name" ;; esac
done
for f in "$src"/hsp/hsphelp/*.hs.in; do filled "$f" | to_crlf > "$tree/hsphelp/$(basename "$f" .in)"; done
for f in "$src"/hsp/hsphelp/ja/*.hs.in; do filled "$f" | to_crlf | shift_jis > "$tree/hsphelp/ja/$(basename "$f" .in)"; done
filled "$src/hsp/readme.txt.in" | to_crlf > "$tree/readme.txt"
filled "$src/hsp/readme_ja.txt.in" | to_crlf | shift_jis > "$tree/readme_ja.txt"
# Linux has Chronolap alone; its help command reads hsphelp under a Japanese locale and
# hsphelp_en otherwise.
filled "$src/hsp/hsphelp/chronolap.hs.in" | to_lf > "$tree/linux/hsphelp_en/chronolap.hs"
filled "$src/hsp/hsphelp/ja/chronolap.hs.in" | to_lf > "$tree/linux/hsphelp/chronolap.hs"
filled "$src/hsp/readme_ja.txt.in" | to_lf > "$tree/linux/readme_ja.txt"
crlf "$src/LICENSE" "$tree/LICENSE"
cp "$src/docs/pacing.png" "$tree/pacing.png"

find "$tree" -exec touch -h -d "${date//\//-} 00:00:00" {} +
(cd "$tree" && LC_ALL=C find . -type f | LC_ALL=C sort | sed 's|^\./||' | TZ=UTC zip -q -X -@ "../chronolap-$version.zip")
echo "stage-release: $tree and $out/chronolap-$version.zip"
