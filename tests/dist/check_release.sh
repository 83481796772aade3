#!/usr/bin/env bash
# Checks the release tree and archive against the built DLLs and the plug-in's codes:
#   - every export a header names by string exists in that DLL, and the header's
#     parameters add up to the export's @N;
#   - every #cmd code is one of the twelve; no keyword twice; none is an HSP 3 built-in;
#   - the English and the Japanese help name exactly the headers' keywords, carry the
#     header block and the version, and the Japanese files are Shift_JIS;
#   - the samples use only keywords the headers declare;
#   - the archive holds exactly the expected files.
# Usage: check_release.sh OBJDUMP RELEASE_DIR VERSION KEYWORD_LIST
set -uo pipefail
objdump=$1 out=$2 version=$3 builtins=$4
tree="$out/chronolap-$version" zip="$out/chronolap-$version.zip"
fail=0
bad() { echo "FAIL: $*"; fail=1; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

exports_of() { "$objdump" -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^\t\[/{print $NF; next} on{on=0}'; }
exports_of "$tree/Chronolap.dll" > "$tmp/Chronolap.dll"
exports_of "$tree/Chronotick.dll" > "$tmp/Chronotick.dll"
[ -s "$tmp/Chronolap.dll" ] && [ -s "$tmp/Chronotick.dll" ] || bad "cannot read the DLLs' export tables"

: > "$tmp/keywords"
for header in "$tree/common/chronolap.as" "$tree/common/chronotick.as"; do
  [ -f "$header" ] || { bad "missing $header"; continue; }
  name=$(basename "$header" .as)
  tr -d '\r' < "$header" | sed 's/;.*$//' > "$tmp/$name.as"
  grep -q "^#ifndef __${name}__" "$tmp/$name.as" && grep -q "^#define __${name}__" "$tmp/$name.as" || bad "$name.as: no include guard"
  dll=""
  while read -r directive rest; do
    case $directive in
      '#uselib') dll=$(echo "$rest" | sed 's/"//g') ;;
      '#regcmd')
        export_name=$(echo "$rest" | sed 's/^"\([^"]*\)".*/\1/'); regdll=$(echo "$rest" | sed 's/^"[^"]*" *, *"\([^"]*\)".*/\1/')
        grep -qx "$export_name" "$tmp/$regdll" || bad "$name.as: #regcmd names $export_name, not exported by $regdll" ;;
      '#cmd')
        set -- $rest; keyword=$1; code=$(( 16#${2#\$} ))
        echo "$keyword" >> "$tmp/keywords"; echo "$keyword" >> "$tmp/$name.keywords"
        case $code in 0|16|32|33|256|272|288|289|1024|1040|1056|1057) ;; *) bad "$name.as: #cmd $keyword has code $2, not one of the twelve" ;; esac ;;
      '#func'|'#cfunc')
        keyword=$(echo "$rest" | awk '{print $1}')
        export_name=$(echo "$rest" | sed 's/^[^"]*"\([^"]*\)".*/\1/')
        params=$(echo "$rest" | sed 's/^[^"]*"[^"]*"//' | tr ',' '\n' | grep -c '[a-z]')
        echo "$keyword" >> "$tmp/keywords"; echo "$keyword" >> "$tmp/$name.keywords"
        [ -n "$dll" ] || bad "$name.as: $keyword before any #uselib"
        grep -qx "$export_name" "$tmp/$dll" 2>/dev/null || bad "$name.as: $keyword names $export_name, not exported by $dll"
        [ "$(( params * 4 ))" = "${export_name##*@}" ] || bad "$name.as: $keyword declares $params parameters for $export_name" ;;
    esac
  done < "$tmp/$name.as"
done
dups=$(sort "$tmp/keywords" | uniq -d); [ -z "$dups" ] || bad "keywords declared twice: $dups"
grep -v '^#' "$builtins" | tr ' ' '\n' | sed '/^$/d' | sort -u > "$tmp/builtins"
clash=$(sort -u "$tmp/keywords" | comm -12 - "$tmp/builtins"); [ -z "$clash" ] || bad "keywords taken by HSP 3: $clash"
[ "$(wc -l < "$tmp/keywords")" -eq 27 ] || bad "expected 27 keywords in the headers, found $(wc -l < "$tmp/keywords")"

for lang in en ja; do
  dir="$tree/hsphelp"; [ $lang = ja ] && dir="$tree/hsphelp/ja"
  for name in chronolap chronotick; do
    file="$dir/$name.hs"
    [ -f "$file" ] || { bad "missing $file"; continue; }
    if [ $lang = ja ]; then
      iconv -f SHIFT_JIS -t UTF-8 "$file" > "$tmp/help" 2>/dev/null || bad "$file is not Shift_JIS"
      LC_ALL=C grep -q '[^ -~[:space:]]' "$file" || bad "$file holds no Japanese text"
    else
      cp "$file" "$tmp/help"
    fi
    tr -d '\r' < "$tmp/help" > "$tmp/help.lf"
    for field in %dll %ver %date %author %url %note %type %port; do
      grep -qx -- "$field" "$tmp/help.lf" || bad "$file: no $field"
    done
    [ "$(awk '/^%ver$/{getline; print; exit}' "$tmp/help.lf")" = "$version" ] || bad "$file: %ver is not $version"
    awk '/^%index$/{getline; print}' "$tmp/help.lf" | sort > "$tmp/help.keywords"
    sort "$tmp/$name.keywords" > "$tmp/header.keywords"
    diff -q "$tmp/help.keywords" "$tmp/header.keywords" >/dev/null ||
      bad "$file and $name.as name different keywords: $(diff "$tmp/help.keywords" "$tmp/header.keywords" | grep '^[<>]' | tr '\n' ' ')"
  done
done

for sample in "$tree"/sample/*.hsp; do
  used=$(tr -d '\r' < "$sample" | sed 's/;.*$//; s/"[^"]*"//g' | grep -oE '\b(cl|ct)[a-z]+\b' | sort -u)
  for word in $used; do grep -qx "$word" "$tmp/keywords" || bad "$(basename "$sample") uses $word, which no header declares"; done
  include=$(tr -d '\r' < "$sample" | sed -n 's/^#include "\(.*\)"/\1/p')
  [ -f "$tree/common/$include" ] || bad "$(basename "$sample") includes $include, which is not in common/"
done
[ "$(ls "$tree"/sample/*.hsp | wc -l)" -eq 3 ] || bad "expected three samples"

cat > "$tmp/want" <<LIST
Chronolap.dll
Chronotick.dll
LICENSE
README.md
common/chronolap.as
common/chronotick.as
hsphelp/chronolap.hs
hsphelp/chronotick.hs
hsphelp/ja/chronolap.hs
hsphelp/ja/chronotick.hs
sample/chronolap_frame60.hsp
sample/chronolap_lap.hsp
sample/chronotick_calls.hsp
LIST
if unzip -Z1 "$zip" > "$tmp/got.raw" 2>/dev/null; then
  grep -v '/$' "$tmp/got.raw" | LC_ALL=C sort > "$tmp/got"
  LC_ALL=C sort "$tmp/want" -o "$tmp/want"
  diff -q "$tmp/want" "$tmp/got" >/dev/null || bad "archive layout differs: $(diff "$tmp/want" "$tmp/got" | grep '^[<>]' | tr '\n' ' ')"
  unzip -p "$zip" Chronolap.dll | cmp -s - "$tree/Chronolap.dll" || bad "the archive's Chronolap.dll is not the built one"
else
  bad "cannot list $zip"
fi

[ $fail = 0 ] && echo "release $version: 27 keywords, 4 help files, 3 samples, 13 archive entries checked"
exit $fail
