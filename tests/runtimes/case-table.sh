# The script table's reader, sourced by run-case.sh. A case is a header line
#   == SCRIPT [as ID] | RUNTIMES | END [| shows TEXT]
# followed by the lines the script must print. SCRIPT is a file in scripts/ or a shipped
# sample (sample/NAME.hsp, sample/ja/NAME.hsp or linux/sample/ja/NAME.hsp, taken from the
# staged release); the case's ID is the script's
# name without .hsp unless "as ID" gives one (a script that has two cases). RUNTIMES are
# runtime names or groups of runtimes.txt (console, gui, windows, linux, windows-gui, 64,
# utf8: see runtime-table.sh). END is "end N" (the exit status; every printed line must
# match), "error N" (the run stops on HSP error N; the lines are what comes first) or
# "runs S" (a GUI run of S seconds with a screenshot; the lines are what comes first),
# which must say what the window then shows: "shows TEXT", words that must be read back
# from the screenshot. In an expected line "*" matches any text and "{a..b}" any integer
# from a to b; a case whose only line is "= OTHER" expects what case OTHER does. Lines
# that start with "#" are comments.
source "$(dirname "${BASH_SOURCE[0]}")/runtime-table.sh"

runtime_groups() {
  local word found
  for word in "$@"; do
    found=$(runtime_group "$word")
    [ -n "$found" ] || { echo "case-table: '$word' is neither a runtime nor a group of $runtime_table" >&2; return 1; }
    echo $found
  done
}

# "ID|SCRIPT|RUNTIMES|END|SHOWS" for each case.
table_headers() {
  awk -F'|' '
    function case_id(first,    id) {
      id = first; sub(/^==[ \t]*/, "", id); sub(/[ \t]+$/, "", id)
      if (id ~ / as /) { sub(/.* as[ \t]+/, "", id); return id }
      sub(/.*\//, "", id); sub(/\.hsp$/, "", id); return id
    }
    /^==/ {
      script = $1; sub(/^==[ \t]*/, "", script); sub(/[ \t]+as[ \t].*/, "", script); sub(/[ \t]+$/, "", script)
      id = case_id($1)
      for (i = 2; i <= 4; i++) gsub(/^[ \t]+|[ \t]+$/, "", $i)
      shows = $4; if (shows != "" && !sub(/^shows[ \t]+/, "", shows)) {
        print "case-table: " id ": the fourth field is \"shows TEXT\", not \"" $4 "\"" > "/dev/stderr"; exit 1 }
      if (seen[id]++) { print "case-table: two cases named " id > "/dev/stderr"; exit 1 }
      print id "|" script "|" $2 "|" $3 "|" shows
    }' "$1"
}

table_pairs() {
  local id script runtimes end shows runtime headers names
  headers=$(table_headers "$1") || return 1
  while IFS='|' read -r id script runtimes end shows; do
    names=$(runtime_groups $runtimes) || { echo "case-table: in case $id" >&2; return 1; }
    for runtime in $names; do echo "$id $runtime"; done
  done <<<"$headers"
}

# Sets case_script, case_end, case_shows and case_expected (a file of the expected lines)
# for one ID.
table_case() {
  local table=$1 want=$2 id script runtimes end shows
  while IFS='|' read -r id script runtimes end shows; do
    [ "$id" = "$want" ] || continue
    case $script in
      sample/*|linux/sample/*) case_script="$release/$script" ;;
      *) case_script="$(dirname "$table")/scripts/$script" ;;
    esac
    case_end=$end case_shows=$shows
    case_expected="$log/expected.txt"
    expected_lines "$table" "$want" > "$case_expected.tmp"
    if [ "$(grep -c '' "$case_expected.tmp")" = 1 ] && grep -q '^= ' "$case_expected.tmp"; then
      expected_lines "$table" "$(sed 's/^= //' "$case_expected.tmp")" > "$case_expected.tmp2"
      mv "$case_expected.tmp2" "$case_expected.tmp"
    fi
    mv "$case_expected.tmp" "$case_expected"
    [ -f "$case_script" ] || { echo "no script $case_script" >&2; return 1; }
    return 0
  done < <(table_headers "$table")
  return 1
}

# The expected lines of one case, trailing blank lines dropped.
expected_lines() {
    awk -v want="$2" '
        /^==/ { id = $0; sub(/^==[ \t]*/, "", id); sub(/[ \t]*\|.*/, "", id)
                if (id ~ / as /) sub(/.* as[ \t]+/, "", id); else { sub(/.*\//, "", id); sub(/\.hsp$/, "", id) }
                inside = (id == want); next }
        /^#/ { next }
        inside { lines[++n] = $0 }
        END { while (n > 0 && lines[n] == "") n--; for (i = 1; i <= n; i++) print lines[i] }' "$1"
}

# Exit 0 when ACTUAL has exactly EXPECTED's lines, each matching its pattern; else the
# first difference on stdout. Patterns match left to right without backtracking: "*"
# skips to the first place where the literal text after it occurs.
lines_match() {
  awk -v expectedFile="$1" '
    function matches(pattern, text,    piece, skipping, at, lo, hi, num) {
      skipping = 0
      while (pattern != "") {
        if (match(pattern, /^\*/)) { skipping = 1; pattern = substr(pattern, 2); continue }
        if (match(pattern, /^\{-?[0-9]+\.\.-?[0-9]+\}/)) {
          piece = substr(pattern, 2, RLENGTH - 2); pattern = substr(pattern, RLENGTH + 1)
          lo = piece; sub(/\.\..*/, "", lo); hi = piece; sub(/.*\.\./, "", hi)
          if (skipping) { if (!match(text, /-?[0-9]+/)) return 0; text = substr(text, RSTART) }
          if (!match(text, /^-?[0-9]+/)) return 0
          num = substr(text, 1, RLENGTH) + 0; text = substr(text, RLENGTH + 1)
          if (num < lo + 0 || num > hi + 0) return 0
          skipping = 0; continue
        }
        match(pattern, /^[^*{]+|^\{/); piece = substr(pattern, 1, RLENGTH); pattern = substr(pattern, RLENGTH + 1)
        at = index(text, piece)
        if (at == 0 || (!skipping && at != 1)) return 0
        text = substr(text, at + length(piece)); skipping = 0
      }
      return skipping || text == ""
    }
    BEGIN { while ((getline line < expectedFile) > 0) want[++total] = line }
    { got[++count] = $0 }
    END {
      while (count > 0 && got[count] == "") count--
      for (i = 1; i <= total || i <= count; i++) {
        if (i > total) { print "line " i ": unexpected \"" got[i] "\""; exit 1 }
        if (i > count) { print "line " i ": missing \"" want[i] "\""; exit 1 }
        if (!matches(want[i], got[i])) { print "line " i ": \"" got[i] "\" does not match \"" want[i] "\""; exit 1 }
      }
    }' "$2"
}
