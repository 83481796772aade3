#!/usr/bin/env bash
# Keeps the kit's words where their readers look, whatever shape the texts take:
#   - every relative link of README.md and docs/*.md reaches a file of the checkout, and
#     its #anchor a heading there (GitHub's slugs; an anchor into docs/benchmarks.md may
#     also be a heading its generator, tools/bench*.sh, writes, which `make bench` brings);
#     the help's %href links are check_help.sh's;
#   - every keyword the headers declare (header-keywords.sh, as check_help.sh reads them),
#     every error number the kit documents with HSP's message for it, and every file of
#     common/, sample/, the libraries and the picture is named in each language's readme
#     or help;
#   - every symptom in each readme's troubleshooting table is what a case of the runtime
#     suite (tests/runtimes/cases.txt) shows a runtime or the compiler print, and each of
#     HSP's messages there is quoted whole on its line.
# It checks what the texts contain, never their length or their layout.
# Usage: check_docs.sh SOURCE_DIR RELEASE_DIR VERSION
set -uo pipefail
export LC_ALL=C   # bytes: a keyword beside Japanese text still reads as a word
src=$(cd "$1" && pwd) out=$2 version=$3   # the path as given: a linked file stays inside it
tree="$out/chronolap-$version"
fail=0
bad() { echo "FAIL: $*"; fail=1; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
source "$(dirname "$0")/header-keywords.sh"

# The errors a script can meet through the kit, with the message HSP prints for each, in
# English and in Japanese: a readme's or help's line names the number with its message.
cat > "$tmp/errors" <<'TABLE'
21|Unsupported function|サポートされない機能を選択しました
31|Invalid type of array|異なる型を持つ配列変数に代入しました
32|Invalid function parameter|関数のパラメーター記述が不正です
38|DLL call failed|外部DLLの呼び出しに失敗しました
TABLE

# --- Links between README.md and docs/ ---------------------------------------------------

# A markdown file's headings as GitHub's anchors, one a line: lower case, punctuation
# dropped (bytes past ASCII kept, as letters), spaces as hyphens, a repeat given -1, -2...
# Also the ids of <a name=...> or id="...". Fenced code is no heading.
anchors() { # FILE...
  LC_ALL=C awk '
    /^ *```/ { fenced = !fenced; next }
    fenced { next }
    { while (match($0, /(name|id)="[^"]+"/)) { s = substr($0, RSTART, RLENGTH); sub(/^[a-z]+="/, "", s); sub(/"$/, "", s); print s; $0 = substr($0, RSTART + RLENGTH) } }
    /^#+ / {
      h = $0; sub(/^#+ +/, "", h); sub(/ +#+ *$/, "", h)
      h = tolower(h); gsub(/[^a-z0-9 _\200-\377-]/, "", h); gsub(/ /, "-", h)
      print (h in seen) ? h "-" seen[h] : h; seen[h]++ }' "$@"
}

# The headings a generator of docs/benchmarks.md writes, as they would read in the file.
generated_headings() {
  sed -n 's/^\(echo "\)\{0,1\}\(#\{1,6\} [^$"]*\)"\{0,1\}$/\2/p' "$src"/tools/bench*.sh
}

# Each link of a markdown file outside code: "LINE TARGET", images included. Inline code
# is taken out first, so a link's text may hold some.
links() { # FILE
  awk '
    /^ *```/ { fenced = !fenced; next }
    fenced { next }
    { l = $0; gsub(/`[^`]*`/, "", l)
      while (match(l, /\]\([^) ]+( "[^"]*")?\)/)) {
        t = substr(l, RSTART + 2, RLENGTH - 3); sub(/ ".*$/, "", t); print FNR, t; l = substr(l, RSTART + RLENGTH) }
      if (match(l, /^ *\[[^]]+\]: +[^ ]+/)) { t = l; sub(/^ *\[[^]]+\]: +/, "", t); sub(/ .*$/, "", t); print FNR, t } }' "$1"
}

docs=("$src/README.md" "$src"/docs/*.md)
[ -f "$src/README.md" ] || bad "no README.md in $src"
nlinks=0
for doc in "${docs[@]}"; do
  [ -f "$doc" ] || continue
  name=${doc#"$src/"} dir=$(dirname "$doc")
  while read -r line target; do
    case $target in http:*|https:*|mailto:*) continue ;; esac
    nlinks=$((nlinks + 1))
    path=${target%%#*} anchor=
    [ "$path" = "$target" ] || anchor=${target#*#}
    if [ -z "$path" ]; then file=$doc; else file=$(realpath -m -s "$dir/$path"); fi
    case $file in "$src"/*|"$src") ;; *) bad "$name:$line: the link $target leaves the checkout"; continue ;; esac
    [ -e "$file" ] || { bad "$name:$line: the link $target names ${file#"$src/"}, which does not exist"; continue; }
    [ -n "$anchor" ] || continue
    case $file in *.md) ;; *) bad "$name:$line: the link $target has an anchor into a file that is not markdown"; continue ;; esac
    anchors "$file" > "$tmp/anchors"
    grep -qxF -- "$anchor" "$tmp/anchors" && continue
    : > "$tmp/generated.anchors"
    [ "${file#"$src/"}" = docs/benchmarks.md ] && generated_headings > "$tmp/generated" && anchors "$tmp/generated" > "$tmp/generated.anchors"
    if grep -qxF -- "$anchor" "$tmp/generated.anchors"; then
      echo "note: $name:$line: #$anchor is a heading make bench writes, not yet in docs/benchmarks.md"
    else
      bad "$name:$line: the link $target: ${file#"$src/"} has no heading #$anchor"
    fi
  done < <(links "$doc")
done

# --- What the user's readmes and help name -----------------------------------------------

# Each language's texts, UTF-8 with LF: the readme and the help the user opens (the Linux
# copies are the same text, which check_release.sh and check_help.sh hold).
text() { # OUT ENCODING FILE...
  local to=$1 encoding=$2 file; shift 2
  : > "$to"
  for file in "$@"; do
    if [ -f "$tree/$file" ]; then iconv -f "$encoding" -t UTF-8 "$tree/$file" | tr -d '\r' >> "$to"
    else bad "missing $file in the release"; fi
  done
}
text "$tmp/en" UTF-8 readme.txt hsphelp/chronolap.hs hsphelp/chronotick.hs
text "$tmp/ja" CP932 readme_ja.txt hsphelp/ja/chronolap.hs hsphelp/ja/chronotick.hs
declare -A places=([en]="readme.txt or hsphelp/*.hs" [ja]="readme_ja.txt or hsphelp/ja/*.hs")

: > "$tmp/keywords"
for header in chronolap chronotick; do
  [ -f "$tree/common/$header.as" ] && header_keywords "$tree/common/$header.as" | cut -d' ' -f1 >> "$tmp/keywords"
done
[ -s "$tmp/keywords" ] || bad "cannot read the keywords of common/chronolap.as and common/chronotick.as"
# The files a user copies: the headers, the samples, and the libraries.
(shopt -s nullglob; cd "$tree" 2>/dev/null && printf '%s\n' common/* sample/*.hsp *.dll *.png linux/*/*.so) | sed 's|.*/||' | sort -u > "$tmp/files"
[ -s "$tmp/files" ] || bad "cannot list the files of $tree"

for lang in en ja; do
  while read -r word; do
    grep -qw -- "$word" "$tmp/$lang" || bad "${places[$lang]}: no text names the keyword $word"
  done < "$tmp/keywords"
  while read -r file; do
    grep -qwF -- "$file" "$tmp/$lang" || bad "${places[$lang]}: no text names the file $file"
  done < "$tmp/files"
  while IFS='|' read -r number en ja; do
    message=$en; [ $lang = ja ] && message=$ja
    grep -F -- "$message" "$tmp/$lang" > "$tmp/lines"
    grep -qE "(^|[^0-9^.])$number([^0-9-]|$)" "$tmp/lines" ||
      bad "${places[$lang]}: no line names error $number with HSP's message \"$message\""
  done < "$tmp/errors"
done

# --- Each troubleshooting row, a thing a runtime is seen to print ------------------------

# What each case of the runtime suite shows printed, "ID<tab>LINE" with the blanks taken out
# (a readme wraps long lines): its expected lines and, for a case that stops on error N,
# HSP's report of it, whose --> line is in the readme's language; for a case that crashes a
# Linux runtime, what the shell that started it says.
source "$src/tests/runtimes/case-table.sh"
suite_cases=$src/tests/runtimes/cases.txt
printed() { # LANG
  local id line script features end shows without number en ja
  while IFS='|' read -r id line script features end shows without; do
    { table_expected "$suite_cases" "$id" | cut -f2-
      if [[ $end == error\ * ]]; then
        number=${end#error }
        echo "#Error $number"
        while IFS='|' read -r n en ja; do
          [ "$n" != "$number" ] || { [ "$1" = ja ] && echo "-->$ja" || echo "-->$en"; }
        done < "$tmp/errors"
      fi
      [[ $end == crashes && $features == *linux* ]] && echo "Segmentation fault"
    } | awk -v id="$id" '{ gsub(/[ \t\r]/, ""); print id "\t" $0 }'
  done < <(table_cases "$suite_cases")
}

# A readme's troubleshooting table, a row a line: its symptom's lines, blanks taken out,
# parted by tabs. The table runs from the rule under its heading (dashes, in columns
# "-----  -----" or in one piece) to the first line out of it, and blank lines part its
# rows. A symptom's line starts in the table's first column; one that starts a column
# further in carries on the line above, one further still (a cause, a fix) is not the
# symptom's, and a note in parentheses is not a printed line.
symptoms() { # FILE HEADING
  awk -v heading="== $2" '
    function end_line() { if (cur != "" && !note) row = row (row == "" ? "" : "\t") cur; cur = ""; note = 0 }
    function end_row() { end_line(); if (row != "") print row; row = "" }
    $0 == heading { under = 1; next }
    under && /^  -+(  -+)* *$/ { table = 1; under = 0; next }
    !table || over { next }
    /^[ \t]*$/ { end_row(); next }
    !/^  / { end_row(); over = 1; next }
    {
      cell = substr($0, 3); more = cell ~ /^ [^ ]/
      if (cell ~ /^ / && !more) next
      sub(/^ /, "", cell); sub(/  .*$/, "", cell); gsub(/[ \t]/, "", cell)
      if (more) cur = cur cell
      else { end_line(); cur = cell; note = cell ~ /^\(/ }
    }
    END { if (!over) end_row() }' "$1"
}

declare -A readmes=([en]=readme.txt [ja]=readme_ja.txt) encodings=([en]=UTF-8 [ja]=CP932)
declare -A trouble=([en]=Troubleshooting [ja]=困ったとき)
nrows=0
for lang in en ja; do
  text "$tmp/readme.$lang" "${encodings[$lang]}" "${readmes[$lang]}"
  symptoms "$tmp/readme.$lang" "${trouble[$lang]}" > "$tmp/symptoms.$lang"
  [ -s "$tmp/symptoms.$lang" ] || { bad "${readmes[$lang]}: no table under \"== ${trouble[$lang]}\" (a rule of dashes, then its rows)"; continue; }
  printed "$lang" > "$tmp/printed.$lang"
  # Each --> line of the table is one of HSP's messages whole, so that a user who searches
  # the readme for what the runtime printed finds it.
  column=2; [ $lang = ja ] && column=3
  while IFS= read -r quoted; do
    cut -d'|' -f$column "$tmp/errors" | sed 's/^/-->/' | grep -qxF -- "$quoted" ||
      bad "${readmes[$lang]}: the troubleshooting line \"$quoted\" is not one of HSP's messages whole"
  done < <(awk -v heading="== ${trouble[$lang]}" '$0 == heading { on = 1; next } on && /^== / { exit }
             on && /^  -->/ { line = substr($0, 3); sub(/  .*$/, "", line); print line }' "$tmp/readme.$lang")
  # A row is shown when one case prints each of its lines, in order, within its own lines.
  awk -F'\t' -v readme="${readmes[$lang]}" -v cases="$(shown "$suite_cases")" '
    NR == FNR { n[$1]++; text[$1, n[$1]] = $2; next }
    {
      shown = 0
      for (id in n) {
        at = 1
        for (k = 1; k <= NF; k++) {
          while (at <= n[id] && !index(text[id, at], $k)) at++
          if (at > n[id]) break
          at++
        }
        if (k > NF) { shown = 1; break }
      }
      if (!shown) { bad = 1; printf "FAIL: %s: no case of %s shows the troubleshooting symptom \"%s\"\n", readme, cases, $0 }
    }
    END { exit bad }' "$tmp/printed.$lang" "$tmp/symptoms.$lang" || fail=1
  nrows=$((nrows + $(wc -l < "$tmp/symptoms.$lang")))
done

[ $fail = 0 ] && echo "docs $version: $nlinks links of README.md and docs/ resolve; $(wc -l < "$tmp/keywords") keywords, $(wc -l < "$tmp/errors") errors and $(wc -l < "$tmp/files") files named in both languages' readme or help; the $nrows troubleshooting symptoms of the two readmes shown by cases"
exit $fail
