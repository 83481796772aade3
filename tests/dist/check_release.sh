#!/usr/bin/env bash
# Checks the release tree and archive against the shipped libraries and the plug-in's codes:
#   - every export a header names by string exists in that library (a DLL's export
#     table, or the .so's dynamic symbols for the _hsplinux branch), and a DLL's @N is
#     what the declared parameters add up to;
#   - every direct call is declared global (a #func inside a #module that is not global is
#     the module's own call into the system, clawait's sleep, and no keyword); both
#     branches of a header declare the same
#     keywords, each 64-bit header the same keywords as its 32-bit one, naming the 64-bit
#     DLLs; the two Windows builds export the same strings;
#   - every #cmd code is one of the twelve; no keyword twice, whether a #cmd, a direct call
#     or a #deffunc written in the header; none is an HSP 3 built-in;
#   - the HSP2.x declarations (chronotick_hsp2.as, which has no 64-bit twin) declare
#     chronotick.as's #func calls in HSP2.x's form (an unquoted name bound as _name@16, a
#     numeric type), with nothing HSP2.x cannot read;
#   - both readmes name every keyword and the version, and point to linux/readme_ja.txt in
#     ASCII in their first lines; readme_ja.txt is Shift_JIS, both CRLF text, and
#     linux/readme_ja.txt is the same text in UTF-8 with LF; HSP3 and HSP2.x written as
#     HSP writes them; the history's rows aligned (the help files are check_help.sh's);
#   - the samples use only keywords the headers declare and include a shipped header;
#     each Japanese sample (sample/ja/, Shift_JIS with CRLF; linux/sample/ja/, UTF-8 with
#     LF, Chronolap's alone) is its English sample's code with Japanese comments;
#   - the archive holds exactly the expected files, and the built libraries.
# Usage: check_release.sh RELEASE_DIR VERSION KEYWORD_LIST
set -uo pipefail
out=$1 version=$2 builtins=$3
tree="$out/chronolap-$version" zip="$out/chronolap-$version.zip"
objdump=x86_64-w64-mingw32-objdump  # reads PE32 and PE32+ alike
fail=0
bad() { echo "FAIL: $*"; fail=1; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

pe_exports() { "$objdump" -p "$1" | awk '/^\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^\t\[/{print $NF; next} on{on=0}'; }
elf_exports() { readelf -W --dyn-syms "$1" | awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $5 != "LOCAL" {print $8}'; }
for dll in Chronolap Chronotick Chronolap64 Chronotick64; do
  pe_exports "$tree/$dll.dll" > "$tmp/$dll.dll" 2>/dev/null
  [ -s "$tmp/$dll.dll" ] || bad "cannot read the export table of $dll.dll"
done
for plugin in Chronolap Chronotick; do
  cmp -s "$tmp/$plugin.dll" "$tmp/${plugin}64.dll" || bad "$plugin.dll and ${plugin}64.dll export different strings"
done
for arch in x86_64 arm64 armhf; do
  elf_exports "$tree/linux/$arch/libchronolap.so" | sort > "$tmp/libchronolap.$arch"
  [ -s "$tmp/libchronolap.$arch" ] || bad "cannot read the dynamic symbols of linux/$arch/libchronolap.so"
  cmp -s "$tmp/libchronolap.x86_64" "$tmp/libchronolap.$arch" || bad "linux/$arch/libchronolap.so exports other names"
done
cp "$tmp/libchronolap.x86_64" "$tmp/libchronolap.so"

# Reads one header: "keyword form detail" lines per branch into $tmp/NAME.windows and
# $tmp/NAME.linux (lines outside any _hsplinux branch go into both).
read_header() {
  local header=$1 name=$2 depth=0 branch=both linuxDepth=0 lib="" module=""
  : > "$tmp/$name.windows"; : > "$tmp/$name.linux"
  tr -d '\r' < "$header" | sed 's/;.*$//' > "$tmp/$name.as"
  grep -q "^#ifndef __${name}__" "$tmp/$name.as" && grep -q "^#define __${name}__" "$tmp/$name.as" || bad "$name.as: no include guard"
  emit() { case $branch in both) echo "$1" >> "$tmp/$name.windows"; echo "$1" >> "$tmp/$name.linux" ;;
                                 *) echo "$1" >> "$tmp/$name.$branch" ;; esac; }
  while read -r directive rest; do
    case $directive in
      '#ifdef'|'#ifndef')
        depth=$((depth + 1))
        if [ "$directive $rest" = "#ifdef _hsplinux" ]; then branch=linux; linuxDepth=$depth; fi ;;
      '#else') [ "$depth" = "$linuxDepth" ] && branch=windows ;;
      '#endif') [ "$depth" = "$linuxDepth" ] && { branch=both; linuxDepth=0; }; depth=$((depth - 1)) ;;
      '#uselib') lib=$(echo "$rest" | sed 's/"//g') ;;
      '#module') module=$rest ;;
      '#global') module= ;;
      '#regcmd')
        local init regdll
        init=$(echo "$rest" | sed 's/^"\([^"]*\)".*/\1/'); regdll=$(echo "$rest" | sed 's/^"[^"]*" *, *"\([^"]*\)".*/\1/')
        grep -qx "$init" "$tmp/$regdll" 2>/dev/null || bad "$name.as: #regcmd names $init, not exported by $regdll"
        emit "#regcmd $regdll" ;;
      '#cmd')
        set -- $rest
        case $(( 16#${2#\$} )) in 0|16|32|33|256|272|288|289|1024|1040|1056|1057) ;; *) bad "$name.as: #cmd $1 has code $2, not one of the twelve" ;; esac
        emit "$1 cmd $2" ;;
      '#func'|'#cfunc')
        local keyword export_name params
        # the module's own, reached by its name@module alone
        [ -n "$module" ] && case $rest in global\ *) ;; *) continue ;; esac
        keyword=$(echo "$rest" | awk '{print ($1 == "global" ? $2 : $1)}')
        # Global, so that a script's own modules reach the direct calls too.
        case $rest in global\ *) ;; *) bad "$name.as: $keyword is not declared global" ;; esac
        export_name=$(echo "$rest" | sed 's/^[^"]*"\([^"]*\)".*/\1/')
        params=$(echo "$rest" | sed 's/^[^"]*"[^"]*"//' | tr ',' '\n' | grep -c '[a-z]')
        [ -n "$lib" ] || bad "$name.as: $keyword before any #uselib"
        grep -qx "$export_name" "$tmp/$lib" 2>/dev/null || bad "$name.as: $keyword names $export_name, not exported by $lib"
        case $export_name in *@*) [ "$(( params * 4 ))" = "${export_name##*@}" ] || bad "$name.as: $keyword declares $params parameters for $export_name" ;; esac
        emit "$keyword ${directive#\#} $params" ;;
      '#deffunc'|'#defcfunc')
        # A keyword written in HSP inside the header (clawait); a local one is the module's own.
        set -- $rest
        [ "$1" = local ] || emit "$1 ${directive#\#}" ;;
    esac
  done < "$tmp/$name.as"
}

: > "$tmp/keywords"
for name in chronolap chronotick chronolap64 chronotick64; do
  header="$tree/common/$name.as"
  [ -f "$header" ] || { bad "missing $header"; continue; }
  read_header "$header" "$name"
  if [ "${name%64}" = chronolap ]; then
    diff -q <(grep -v '^#regcmd' "$tmp/$name.windows") <(grep -v '^#regcmd' "$tmp/$name.linux") >/dev/null ||
      bad "$name.as: the Linux and the Windows branch declare different keywords"
  fi
done
for plugin in chronolap chronotick; do
  sed 's/64\.dll/.dll/' "$tmp/${plugin}64.windows" | diff -q "$tmp/$plugin.windows" - >/dev/null ||
    bad "${plugin}64.as does not declare what $plugin.as does for the 64-bit DLL"
  grep -q "Chronolap.dll\|Chronotick.dll" "$tmp/${plugin}64.as" && bad "${plugin}64.as names a 32-bit DLL"
  awk '$1 !~ /^#/ {print $1}' "$tmp/$plugin.windows" | tee "$tmp/$plugin.keywords" >> "$tmp/keywords"
done
dups=$(sort "$tmp/keywords" | uniq -d); [ -z "$dups" ] || bad "keywords declared twice: $dups"
grep -v '^#' "$builtins" | tr ' ' '\n' | sed '/^$/d' | sort -u > "$tmp/builtins"
clash=$(sort -u "$tmp/keywords" | comm -12 - "$tmp/builtins"); [ -z "$clash" ] || bad "keywords taken by HSP 3: $clash"
[ "$(wc -l < "$tmp/keywords")" -eq 28 ] || bad "expected 28 keywords in the headers, found $(wc -l < "$tmp/keywords")"

# HSP2.x's declarations: only lines HSP2.x reads, each #func in HSP2.x's form, an unquoted
# name that binds as _name@16 and the numeric type chronotick.as's declaration implies ($1
# where a variable comes first, else $0), for every #func of chronotick.as (the v3c #cfunc
# is HSP3's alone).
tr -d '\r' < "$tree/common/chronotick.as" | sed 's/;.*$//' |
  awk '$1 == "#func" { first = $5; sub(/,.*/, "", first); gsub(/"/, "", $4); print $3, $4, (first == "var" ? "$1" : "$0") }' |
  sort > "$tmp/hsp2.want"
file="$tree/common/chronotick_hsp2.as"
if [ -f "$file" ]; then
  tr -d '\r' < "$file" | sed '/^;/d; /^$/d' > "$tmp/hsp2.lines"
  other=$(grep -v -e '^#uselib ' -e '^#func ' "$tmp/hsp2.lines" | head -1)
  [ -z "$other" ] || bad "chronotick_hsp2.as: \"$other\" is not a line HSP2.x reads (comments, #uselib, #func)"
  [ "$(grep '^#uselib' "$tmp/hsp2.lines")" = '#uselib "Chronotick.dll"' ] || bad "chronotick_hsp2.as: its one #uselib is not \"Chronotick.dll\""
  grep '^#func' "$tmp/hsp2.lines" | awk '{ print $2, $3, $4, NF }' > "$tmp/hsp2.fields"
  if awk '$4 != 4 || $2 !~ /^[A-Za-z_][A-Za-z0-9_]*$/' "$tmp/hsp2.fields" | grep -q .; then
    bad "chronotick_hsp2.as: a #func that is not NAME FUNCTION \$TYPE with the function unquoted"
  else
    awk '{ print $1, "_" $2 "@16", $3 }' "$tmp/hsp2.fields" | sort > "$tmp/hsp2.got"
    diff -q "$tmp/hsp2.want" "$tmp/hsp2.got" >/dev/null ||
      bad "chronotick_hsp2.as does not declare chronotick.as's #func calls in HSP2.x's form: $(diff "$tmp/hsp2.want" "$tmp/hsp2.got" | grep '^[<>]' | tr '\n' ' ')"
    for export_name in $(cut -d' ' -f2 "$tmp/hsp2.got"); do
      grep -qx "$export_name" "$tmp/Chronotick.dll" || bad "chronotick_hsp2.as binds $export_name, not exported by Chronotick.dll"
    done
  fi
else
  bad "missing common/chronotick_hsp2.as"
fi

for readme in readme.txt readme_ja.txt; do
  file="$tree/$readme"
  [ -f "$file" ] || { bad "missing $readme"; continue; }
  if [ $readme = readme_ja.txt ]; then
    iconv -f SHIFT_JIS -t UTF-8 "$file" > "$tmp/readme" 2>/dev/null || bad "$readme is not Shift_JIS"
    LC_ALL=C grep -q '[^ -~[:space:]]' "$file" || bad "$readme holds no Japanese text"
  else
    cp "$file" "$tmp/readme"
  fi
  [ "$(grep -c $'\r$' "$file")" = "$(wc -l < "$file")" ] || bad "$readme has lines without CRLF"
  for word in $(cat "$tmp/keywords"); do grep -qw -- "$word" "$tmp/readme" || bad "$readme does not name $word"; done
  grep -q "$version" "$tmp/readme" || bad "$readme does not give the version $version"
  # A Japanese user on Linux opens a Shift_JIS file first: the way to the UTF-8 one is in
  # ASCII at the top of both readmes.
  head -n 3 "$file" | tr -d '\r' | LC_ALL=C grep -v '[^ -~]' | grep -q 'linux/readme_ja\.txt' ||
    bad "$readme does not name linux/readme_ja.txt in ASCII in its first three lines"
  spelled=$(grep -noE 'HSP [0-9][.0-9x]*' "$tmp/readme" | head -1)
  [ -z "$spelled" ] || bad "$readme: HSP writes HSP3 and HSP2.x, not \"$spelled\""
  # The history: every row's text starts in one column, and its continued lines there too.
  tr -d '\r' < "$tmp/readme" | awk '/^== (History|履歴)/ { on = 1; next } /^== / { on = 0 } on && NF' |
    awk '{ match($0, /^[0-9.]+ +[0-9\/]+ +/); at = ($0 ~ /^[0-9]/) ? RLENGTH : match($0, /[^ ]/) - 1
           if (NR == 1) column = at; else if (at != column) { print NR ": " $0; exit } }' > "$tmp/history"
  [ -s "$tmp/history" ] && bad "$readme: a history line out of its column: $(cat "$tmp/history")"
done
# The Japanese readme for Linux: UTF-8 with LF, the same text.
file="$tree/linux/readme_ja.txt"
if [ -f "$file" ]; then
  iconv -f UTF-8 -t UTF-8 "$file" > /dev/null 2>&1 || bad "linux/readme_ja.txt is not UTF-8"
  grep -q $'\r' "$file" && bad "linux/readme_ja.txt has CR line ends"
  iconv -f SHIFT_JIS -t UTF-8 "$tree/readme_ja.txt" 2>/dev/null | tr -d '\r' | cmp -s - "$file" ||
    bad "linux/readme_ja.txt is not readme_ja.txt in UTF-8"
else
  bad "missing linux/readme_ja.txt"
fi

for sample in "$tree"/sample/*.hsp; do
  used=$(tr -d '\r' < "$sample" | sed 's/;.*$//; s/"[^"]*"//g' | grep -oE '\b(cl|ct)[a-z]+\b' | sort -u)
  for word in $used; do grep -qx "$word" "$tmp/keywords" || bad "$(basename "$sample") uses $word, which no header declares"; done
  include=$(tr -d '\r' < "$sample" | sed -n 's/^#include "\(.*\)"/\1/p' | grep -v '^hsp3_64.as$')
  [ -f "$tree/common/$include" ] || bad "$(basename "$sample") includes $include, which is not in common/"
done
[ "$(ls "$tree"/sample/*.hsp | wc -l)" -eq 4 ] || bad "expected four samples"
# A script's code: its lines without comments (outside strings), trailing blanks or blank lines.
code() { tr -d '\r' < "$1" | awk '{ out = ""; quoted = 0
    for (i = 1; i <= length($0); i++) { c = substr($0, i, 1); if (c == "\"") quoted = !quoted; if (c == ";" && !quoted) break; out = out c }
    sub(/[ \t]+$/, "", out); if (out != "") print out }'; }
for sample in "$tree"/sample/*.hsp; do
  name=$(basename "$sample") ja="$tree/sample/ja/$name"
  [ -f "$ja" ] || { bad "no Japanese sample sample/ja/$name"; continue; }
  # CP932, as Windows reads it: Shift_JIS proper would read the backslash as a yen sign.
  iconv -f CP932 -t UTF-8 "$ja" > "$tmp/ja.$name" 2>/dev/null || bad "sample/ja/$name is not Shift_JIS"
  LC_ALL=C grep -q '[^ -~[:space:]]' "$ja" || bad "sample/ja/$name holds no Japanese"
  [ "$(grep -c $'\r$' "$ja")" = "$(grep -c '' "$ja")" ] || bad "sample/ja/$name has lines without CRLF"
  cmp -s <(code "$sample") <(code "$tmp/ja.$name") ||
    bad "sample/ja/$name is not $name's code: $(diff <(code "$sample") <(code "$tmp/ja.$name") | grep '^[<>]' | head -2 | tr '\n' ' ')"
  linux="$tree/linux/sample/ja/$name"
  case $name in
    chronolap*)
      [ -f "$linux" ] || { bad "no linux/sample/ja/$name"; continue; }
      grep -q $'\r' "$linux" && bad "linux/sample/ja/$name has CR line ends"
      tr -d '\r' < "$tmp/ja.$name" | cmp -s - "$linux" || bad "linux/sample/ja/$name is not sample/ja/$name in UTF-8" ;;
    *) [ -f "$linux" ] && bad "linux/sample/ja/$name: Chronotick does not run on Linux" ;;
  esac
done
[ "$(ls "$tree"/sample/ja/*.hsp | wc -l)" -eq 4 ] || bad "expected four Japanese samples"

cat > "$tmp/want" <<LIST
Chronolap.dll
Chronolap64.dll
Chronotick.dll
Chronotick64.dll
LICENSE
common/chronolap.as
common/chronolap64.as
common/chronotick.as
common/chronotick64.as
common/chronotick_hsp2.as
hsphelp/chronolap.hs
hsphelp/chronotick.hs
hsphelp/ja/chronolap.hs
hsphelp/ja/chronotick.hs
linux/arm64/libchronolap.so
linux/armhf/libchronolap.so
linux/hsphelp/chronolap.hs
linux/hsphelp_en/chronolap.hs
linux/readme_ja.txt
linux/sample/ja/chronolap_frame60.hsp
linux/sample/ja/chronolap_frametime.hsp
linux/sample/ja/chronolap_lap.hsp
linux/x86_64/libchronolap.so
pacing.png
readme.txt
readme_ja.txt
sample/chronolap_frame60.hsp
sample/chronolap_frametime.hsp
sample/chronolap_lap.hsp
sample/chronotick_calls.hsp
sample/ja/chronolap_frame60.hsp
sample/ja/chronolap_frametime.hsp
sample/ja/chronolap_lap.hsp
sample/ja/chronotick_calls.hsp
LIST
if unzip -Z1 "$zip" > "$tmp/got.raw" 2>/dev/null; then
  grep -v '/$' "$tmp/got.raw" | LC_ALL=C sort > "$tmp/got"
  LC_ALL=C sort "$tmp/want" -o "$tmp/want"
  diff -q "$tmp/want" "$tmp/got" >/dev/null || bad "archive layout differs: $(diff "$tmp/want" "$tmp/got" | grep '^[<>]' | tr '\n' ' ')"
  for f in Chronolap.dll Chronolap64.dll Chronotick.dll Chronotick64.dll linux/x86_64/libchronolap.so \
           linux/arm64/libchronolap.so linux/armhf/libchronolap.so; do
    unzip -p "$zip" "$f" | cmp -s - "$tree/$f" || bad "the archive's $f is not the built one"
  done
else
  bad "cannot list $zip"
fi

[ $fail = 0 ] && echo "release $version: 28 keywords in 4 headers, HSP2.x declarations, 3 readmes, 4 samples and their Japanese twins, $(wc -l < "$tmp/want") archive entries checked"
exit $fail
