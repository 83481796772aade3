#!/usr/bin/env bash
# Reads each shipped help file as HSP's own readers do (the script editor's hsmanager.cpp
# and mod_hs.as behind the Linux help command), in both languages and both forms:
#   - Windows: hsphelp/*.hs (English) and hsphelp/ja/*.hs, Shift_JIS without the NEC and
#     IBM extension characters, CRLF; Linux: linux/hsphelp_en/ and linux/hsphelp/ (the
#     folders the help command reads by locale), UTF-8 with LF, Chronolap alone, saying
#     what the Windows files say;
#   - the file header: each field's value on the line after its tag (both readers take
#     that line, so a blank one shows nothing and a tag there is swallowed), %note on one
#     line (mod_hs runs its lines together), HSP's own %type and %port words;
#   - each %index record: keyword and title lines (a title no longer than HSP's own
#     longest), a %group of the readers' own list, %inst, a %prm in HSP's form (its first
#     line p1,p2... or (p1...) or (), which the readers show after the keyword, then a line
#     for each parameter), none for a bare value, %href naming records of the file, ^p
#     blocks closed; the records are the header's keywords plus one overview named after
#     the plug-in;
#   - what the readers show whole: no ^p line longer than HSP's own longest (105
#     characters: the readers show the block preformatted, without wrapping), no line of
#     any file longer than the 1,024 bytes the Linux reader takes at a time;
#   - the same %href links in both languages; no keyword's sub ID (HSP's help for users
#     shows none); HSP3 and HSP2.x written as HSP writes them; the Japanese samples print
#     Japanese.
# Usage: check_help.sh RELEASE_DIR VERSION
set -uo pipefail
out=$1 version=$2
tree="$out/chronolap-$version"
fail=0
bad() { echo "FAIL: $*"; fail=1; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

# Bytes outside JIS X 0208 in Shift_JIS: lead bytes of rows 9 to 15 (0x85 to 0x88 before
# 0x889F), of 0xEB and up (NEC selected and IBM extensions, user-defined area), or a
# half-width kana byte, which the help's text has no use for.
sjis_outside_jis0208() {
  LC_ALL=C awk 'BEGIN { for (i = 0; i < 256; i++) byte[sprintf("%c", i)] = i }
    { n = length($0)
      for (i = 1; i <= n; i++) {
        b = byte[substr($0, i, 1)]
        if (b < 128) continue
        t = byte[substr($0, i + 1, 1)]
        if ((b >= 133 && b <= 135) || (b == 136 && t < 159) || b >= 235 || (b >= 161 && b <= 223) || b == 128 || b == 160) {  # 0x85-0x87, 0x88 before 0x9F, 0xEB up, 0xA1-0xDF, 0x80, 0xA0
          printf "line %d byte 0x%02x\n", NR, b; exit }
        i++ } }' "$1"
}

# The keywords a header declares (header_keywords HEADER).
source "$(dirname "$0")/header-keywords.sh"

# One help file, as UTF-8 text with LF ends: prints a line per fault.
read_help() {
  local file=$1 plugin=$2 lang=$3 keywords=$4 hreffile=$5
  LC_ALL=C awk -v plugin="$plugin" -v lang="$lang" -v version="$version" -v keywords="$keywords" -v hreffile="$hreffile" '
    function fault(msg) { print "line " NR ": " msg }
    # Characters of a UTF-8 line: its bytes less the continuation bytes.
    function chars(text,    rest) { rest = text; return length(text) - gsub(/[\200-\277]/, "", rest) }
    BEGIN {
      while ((getline k < keywords) > 0) { split(k, w, " "); want[w[1]] = 1; if (w[2] == "value") value[w[1]] = 1 }
      want[tolower(plugin)] = 1
      split("Win Cli Let Mac", p, " "); for (i in p) portword[p[i]] = 1
      split("group prm inst sample href", r, " "); for (i in r) recordtag[r[i]] = 1
      typeword = (lang == "ja") ? "拡張命令" : "Extended command"
      # The groups the readers list (common/mod_hs.as), and the longest title of HSP'"'"'s own help.
      if (lang == "ja") {
        groups = "命令概要|プリプロセッサ命令|代入命令|特殊代入命令|プログラム制御命令|プログラム制御マクロ|基本入出力制御命令|拡張入出力制御命令|オブジェクト制御命令|画面制御命令|拡張画面制御命令|文字列操作命令|メモリ管理命令|マルチメディア制御命令|ファイル操作命令|拡張ファイル操作命令|通信制御命令|OSシステム制御命令|HSPシステム制御命令|その他の命令"
        longesttitle = 30
      } else {
        groups = "Abstract|Preprocess command|Substitution command|Special assignment command|Program control command|Program control macro|Basic I/O control command|Extended I/O control command|Object control command|Screen control command|Extended screen control command|String manipulation command|Memory management command|Multimedia control command|File operation command|Extended file operation command|Communication control command|OS system control command|HSP system control command|Other commands"
        longesttitle = 76
      }
      split(groups, g, "|"); for (i in g) group[g[i]] = 1
      longestpre = 105
    }
    { line[NR] = $0 }
    END {
      n = NR; i = 1
      # The header: up to the first %index.
      while (i <= n && line[i] != "%index") {
        if (substr(line[i], 1, 1) != "%") { i++; continue }
        tag = substr(line[i], 2); seen[tag]++
        v = line[i + 1]
        if (v == "" || substr(v, 1, 1) == "%") { NR = i; fault("%" tag " has no value on the line after it") }
        if (tag == "note") {
          j = i + 1; lines = 0
          while (j <= n && substr(line[j], 1, 1) != "%") { if (line[j] != "") lines++; j++ }
          if (lines != 1) { NR = i; fault("%note has " lines " lines; the readers run them together") }
          if (index(v, tolower(plugin) ".as") == 0 || index(v, tolower(plugin) "64.as") == 0) { NR = i; fault("%note names neither " tolower(plugin) ".as nor its 64-bit twin") }
        }
        if (tag == "type" && v != typeword) { NR = i; fault("%type is \"" v "\", not HSP'"'"'s \"" typeword "\"") }
        if (tag == "ver" && v != version) { NR = i; fault("%ver is not " version) }
        if (tag == "dll" && v != plugin) { NR = i; fault("%dll is not " plugin) }
        if (tag == "port") {
          j = i + 1
          while (j <= n && line[j] != "" && substr(line[j], 1, 1) != "%") {
            if (!(line[j] in portword)) { NR = j; fault("%port names " line[j] ", not one of HSP'"'"'s Win, Cli, Let, Mac") }
            j++ }
        }
        i++
      }
      split("dll ver date author note type port", need, " ")
      for (k in need) if (!(need[k] in seen)) fault("no %" need[k] " in the header")
      # The records.
      while (i <= n) {
        if (line[i] != "%index") { i++; continue }
        key = line[i + 1]; title = line[i + 2]; start = i
        if (key !~ /^[a-z0-9_]+$/) { NR = i; fault("%index is not followed by a keyword line") }
        if (title == "" || substr(title, 1, 1) == "%") { NR = i; fault(key ": no title line") }
        if (key in record) { NR = i; fault(key ": two records") }
        record[key] = 1
        if (chars(title) > longesttitle) { NR = start + 2; fault(key ": the title runs to " chars(title) " characters, longer than any of HSP'"'"'s own (" longesttitle ")") }
        delete has; delete described; pre = 0; syntax = ""; tag = ""
        for (i = start + 3; i <= n && line[i] != "%index"; i++) {
          l = line[i]
          if (substr(l, 1, 1) == "%") {
            tag = substr(l, 2); has[tag] = 0
            if (!(tag in recordtag)) { NR = i; fault(key ": %" tag " is not a field the readers show") }
            continue }
          if (l == "" || substr(l, 1, 1) == ";") continue
          if (l ~ /^\^[pP]/) { pre = !pre; continue }
          if (pre && chars(l) > longestpre) { NR = i; fault(key ": a ^p line of " chars(l) " characters; HSP'"'"'s own stop at " longestpre) }
          has[tag]++
          if (tag == "group" && !(l in group)) { NR = i; fault(key ": %group \"" l "\" is not one of the readers'"'"' groups") }
          if (tag == "prm" && syntax == "") { syntax = l; continue }
          # A parameter line names its parameters first: "p1=..." or "p2,p3,p4=0 : ...".
          if (tag == "prm" && match(l, /^p[0-9]+(,p[0-9]+)*/)) { m = split(substr(l, 1, RLENGTH), d, ","); for (j = 1; j <= m; j++) described[d[j]] = 1 }
          if (tag == "href") hrefs[key] = hrefs[key] " " l
          # What a Japanese sample prints is Japanese.
          if (tag == "sample" && lang == "ja" && l !~ /^#include/) {
            rest = l
            while (match(rest, /"[^"]*"/)) {
              quoted = substr(rest, RSTART, RLENGTH); rest = substr(rest, RSTART + RLENGTH)
              if (quoted ~ /[A-Za-z]/ && quoted !~ /[\200-\377]/) { NR = i; fault(key ": the Japanese sample prints English: " quoted) }
            }
          }
        }
        if (pre) { NR = start; fault(key ": a ^p block is not closed") }
        if (!has["group"]) { NR = start; fault(key ": no %group") }
        if (!has["inst"]) { NR = start; fault(key ": no %inst") }
        if (key in value && ("prm" in has)) { NR = start; fault(key ": a bare value has no %prm, as sysval.hs'"'"'s system variables") }
        if (("prm" in has) && syntax !~ /^(\(\)|\(p1(,p[0-9]+)*\)|p1(,p[0-9]+)*)$/) { NR = start; fault(key ": %prm'"'"'s first line \"" syntax "\" is not HSP'"'"'s p1,p2... syntax line") }
        else if ("prm" in has) {
          m = split(syntax, d, /[(),]/)
          for (j = 1; j <= m; j++) if (d[j] != "" && !(d[j] in described)) { NR = start; fault(key ": %prm has no line for " d[j]) }
        }
        print key, hrefs[key] > hreffile
      }
      NR = n
      for (k in want) if (!(k in record)) fault("no record for " k)
      for (k in record) if (!(k in want)) fault("a record for " k ", which the header does not declare")
      for (k in hrefs) { m = split(hrefs[k], h, " "); for (j = 1; j <= m; j++) if (!(h[j] in record)) fault(k ": %href names " h[j] ", not a record of this file") }
    }' "$file"
}

for plugin in Chronolap Chronotick; do
  name=$(echo "$plugin" | tr 'A-Z' 'a-z')
  header_keywords "$tree/common/$name.as" > "$tmp/$name.keywords"
  [ -s "$tmp/$name.keywords" ] || bad "cannot read the keywords of common/$name.as"
  forms="windows:en:hsphelp windows:ja:hsphelp/ja"
  [ $plugin = Chronolap ] && forms="$forms linux:en:linux/hsphelp_en linux:ja:linux/hsphelp"
  for form in $forms; do
    IFS=: read -r os lang dir <<< "$form"
    file="$tree/$dir/$name.hs"
    [ -f "$file" ] || { bad "missing $dir/$name.hs"; continue; }
    text="$tmp/$os.$lang.$name"
    if [ $os = windows ]; then
      [ "$(grep -c $'\r$' "$file")" = "$(grep -c '' "$file")" ] || bad "$dir/$name.hs has lines without CRLF"
      if [ $lang = ja ]; then
        iconv -f CP932 -t UTF-8 "$file" > "$text.crlf" 2>/dev/null || bad "$dir/$name.hs is not valid CP932"
        where=$(sjis_outside_jis0208 "$file"); [ -z "$where" ] || bad "$dir/$name.hs has a character outside JIS X 0208 ($where)"
      else
        cp "$file" "$text.crlf"
        LC_ALL=C grep -q '[^ -~[:space:]]' "$file" && bad "$dir/$name.hs is not plain ASCII"
      fi
      tr -d '\r' < "$text.crlf" > "$text"
    else
      iconv -f UTF-8 -t UTF-8 "$file" > /dev/null 2>&1 || bad "$dir/$name.hs is not UTF-8"
      grep -q $'\r' "$file" && bad "$dir/$name.hs has CR line ends; HSP's Linux help files are LF"
      cp "$file" "$text"
      cmp -s "$text" "$tmp/windows.$lang.$name" || bad "$dir/$name.hs does not say what the Windows help says"
    fi
    [ $lang = ja ] && { LC_ALL=C grep -q '[^ -~[:space:]]' "$file" || bad "$dir/$name.hs holds no Japanese text"; }
    read_help "$text" "$plugin" "$lang" "$tmp/$name.keywords" "$text.hrefs" | sed "s|^|$dir/$name.hs: |" > "$tmp/faults"
    [ -s "$tmp/faults" ] && { sed 's/^/FAIL: /' "$tmp/faults"; fail=1; }
    long=$(tr -d '\r' < "$file" | LC_ALL=C awk 'length($0) > 1024 { print NR ": " length($0) " bytes"; exit }')
    [ -z "$long" ] || bad "$dir/$name.hs: line $long, more than the 1,024 bytes the Linux reader takes at a time"
    # A registered keyword's number is HSP's sub ID, which HSP's help for users never shows.
    subid=$(grep -noE '[^ ]* ?([$]|0x)[0-9A-Fa-f]{3}' "$text" | head -1)
    [ -z "$subid" ] || bad "$dir/$name.hs shows a keyword's sub ID: $subid"
    spelled=$(grep -noE 'HSP [0-9][.0-9x]*' "$text" | head -1)
    [ -z "$spelled" ] || bad "$dir/$name.hs: HSP writes HSP3 and HSP2.x, not \"$spelled\""
    if [ $plugin = Chronolap ]; then
      # The Linux library goes on the library path, picked by the runtime's own file, not
      # by what the system reports.
      grep -q "ldconfig" "$text" && grep -q "^file hsp3cl" "$text" && ! grep -q "dpkg --print-architecture" "$text" ||
        bad "$dir/$name.hs does not say where the Linux library goes and which one (by the runtime's file)"
    fi
  done
  # The same links in both languages, record by record.
  cmp -s "$tmp/windows.en.$name.hrefs" "$tmp/windows.ja.$name.hrefs" ||
    bad "$name.hs: the English and Japanese help link other records: $(diff "$tmp/windows.en.$name.hrefs" "$tmp/windows.ja.$name.hrefs" | grep '^[<>]' | tr '\n' ' ')"
done
others=$(ls "$tree/linux/hsphelp" "$tree/linux/hsphelp_en" 2>/dev/null | grep -v -e '^chronolap\.hs$' -e ':$' -e '^$')
[ -z "$others" ] || bad "linux help folders hold more than chronolap.hs: $others"

[ $fail = 0 ] && echo "help: 6 files read as HSP's readers read them (Windows and Linux, English and Japanese)"
exit $fail
