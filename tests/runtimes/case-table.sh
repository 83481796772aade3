# The script table's reader (cases.txt, whose header gives its format), sourced by
# run-case.sh: the table checked and listed for CMake, one case's facts and expected lines
# for the runner, and the match of what a script printed against them, which names the
# table's line of each expectation that fails.
source "$(dirname "${BASH_SOURCE[0]}")/runtime-table.sh"

# The one parse of the table, in awk: with mode=cases a checked record per case,
# "ID|LINE|SCRIPT|FEATURES|END|SHOWS" (faults on stderr as FILE:LINE: ID: ..., status 1);
# with mode=expected and want=ID that case's expected lines as "LINE<tab>TEXT", those of
# the case it names when its one line is "= OTHER".
case_table_awk='
  function trim(s) { gsub(/^[ \t]+|[ \t]+$/, "", s); return s }
  function fault(line, id, message) {
    if (mode == "cases") printf "%s:%d: %s%s\n", shown, line, id == "" ? "" : id ": ", message > "/dev/stderr"
    faults = 1
  }
  /^==/ {
    n++; line[n] = NR; count[n] = 0
    fields = split(substr($0, 3), f, "|")
    script[n] = trim(f[1]); id[n] = script[n]
    if (id[n] ~ / as /) { sub(/ as .*/, "", script[n]); script[n] = trim(script[n]); sub(/.* as /, "", id[n]); id[n] = trim(id[n]) }
    else { sub(/.*\//, "", id[n]); sub(/\.hsp$/, "", id[n]) }
    features[n] = trim(f[2]); end[n] = trim(f[3]); shows[n] = trim(f[4]); without[n] = ""
    if (fields < 3 || fields > 4) fault(NR, id[n], "a case is \"== SCRIPT [as ID] | FEATURES | END [| shows TEXT | without FILE...]\"")
    if (id[n] !~ /^[A-Za-z0-9_-]+$/) fault(NR, id[n], "the ID is not letters, digits, - and _")
    if (seen[id[n]]++) fault(NR, id[n], "a second case with this ID")
    if (features[n] == "") fault(NR, id[n], "no FEATURES (\"all\" for every runtime)")
    if (end[n] !~ /^(end|error) -?[0-9]+$/ && end[n] !~ /^runs [1-9][0-9]*$/ && end[n] != "compile fails" && end[n] != "crashes") fault(NR, id[n], "the end \"" end[n] "\" is not \"end N\", \"error N\", \"runs S\", \"compile fails\" or \"crashes\"")
    if (sub(/^without[ \t]+/, "", shows[n])) { without[n] = shows[n]; shows[n] = "" }
    else if (shows[n] != "" && !sub(/^shows[ \t]+/, "", shows[n])) fault(NR, id[n], "the fourth field is \"shows TEXT\" or \"without FILE...\", not \"" shows[n] "\"")
    if (without[n] !~ /^([A-Za-z0-9_.-]+([ \t]+|$))*$/) fault(NR, id[n], "\"without\" takes file names, not \"" without[n] "\"")
    if (end[n] ~ /^runs/ && shows[n] == "") fault(NR, id[n], "a timed run says what its window shows: \"| shows TEXT\"")
    if (end[n] !~ /^runs/ && shows[n] != "") fault(NR, id[n], "only a timed run (\"runs S\") reads its window")
    next
  }
  /^#( |$)/ { next }
  n == 0 { if ($0 !~ /^[ \t]*$/) fault(NR, "", "a line before the first case"); next }
  { k = ++count[n]; at[n, k] = NR; text[n, k] = $0 }
  END {
    for (i = 1; i <= n; i++) {
      while (count[i] > 0 && text[i, count[i]] == "") count[i]--
      number[id[i]] = i
    }
    for (i = 1; i <= n; i++) {
      same[i] = 0
      if (count[i] == 1 && text[i, 1] ~ /^= /) {
        other = substr(text[i, 1], 3)
        if (!(other in number)) fault(at[i, 1], id[i], "no case " other " to expect the same as")
        else if (count[number[other]] == 1 && text[number[other], 1] ~ /^= /) fault(at[i, 1], id[i], other " itself names another case")
        else same[i] = number[other]
      }
    }
    if (mode == "cases") {
      for (i = 1; i <= n; i++) print id[i] "|" line[i] "|" script[i] "|" features[i] "|" end[i] "|" shows[i] "|" without[i]
      exit faults
    }
    for (i = 1; i <= n; i++) if (id[i] == want) {
      j = same[i] ? same[i] : i
      for (k = 1; k <= count[j]; k++) print at[j, k] "\t" text[j, k]
    }
  }'

# table_cases TABLE: every case's record, the table checked.
table_cases() {
  awk -v mode=cases -v shown="$(shown "$1")" "$case_table_awk" "$1"
}

# table_pairs TABLE: "ID RUNTIME" for every runtime each case runs on, in the runtime
# table's order; also checks what the table names outside itself (the features, the
# scripts) and says every fault.
table_pairs() {
  local table=$1 cases id line script features end shows without runtime word faults=0 where
  local names guis unknown consoles selected sets set words found
  cases=$(table_cases "$table") || faults=1
  names=" $(runtimes_with | tr '\n' ' ') " guis=" $(runtimes_with gui | tr '\n' ' ') "
  while IFS='|' read -r id line script features end shows without; do
    [ -n "$id" ] || continue
    where="$(shown "$table"):$line: $id:"
    # A file of the release is only there once it is staged: its case says so if it is not.
    if [[ $script != */* && $script != *.txt ]] && [ ! -f "$(dirname "$table")/scripts/$script" ]; then
      echo "$where no script $(shown "$(dirname "$table")/scripts/$script")" >&2; faults=1
    fi
    # Sets of features parted by commas: the runtimes of any, in the table's order.
    if [[ $features =~ (^|,)[[:space:]]*(,|$) ]]; then
      echo "$where an empty set of features in \"$features\"" >&2; faults=1
    fi
    selected=" "
    IFS=',' read -ra sets <<<"$features"
    for set in "${sets[@]}"; do
      read -ra words <<<"$set"
      [ ${#words[@]} -gt 0 ] || continue
      if [ "${words[*]}" = all ] && [ ${#sets[@]} = 1 ]; then selected=$names; continue; fi
      unknown=
      for word in "${words[@]}"; do
        [[ " $feature_words $names " == *" $word "* ]] || unknown+=" '$word'"
      done
      if [ -n "$unknown" ]; then
        echo "$where no runtime has the feature$unknown (\"all\" stands alone)" >&2; faults=1; continue
      fi
      found=$(runtimes_with "${words[@]}" | tr '\n' ' ')
      [ -n "$found" ] || { echo "$where no runtime has all of: ${words[*]}" >&2; faults=1; }
      selected+="$found "
    done
    consoles=
    for runtime in $names; do
      [[ $selected == *" $runtime "* ]] || continue
      [[ $guis == *" $runtime "* ]] || consoles+=" $runtime"
      echo "$id $runtime"
    done
    if [[ $end == runs* ]] && [ -n "$consoles" ]; then
      echo "$where \"$end\" is for GUI runtimes, and \"$features\" takes in console ones:$consoles" >&2; faults=1
    fi
  done <<<"$cases"
  return $faults
}

# table_case TABLE ID RELEASE_DIR: sets case_line (the case's line in the table),
# case_script (its path: in scripts/, or with a folder or as a readme in the release), case_end,
# case_shows and case_without.
table_case() {
  local id line script features end shows without
  while IFS='|' read -r id line script features end shows without; do
    [ "$id" = "$2" ] || continue
    case $script in
      */*|*.txt) case_script=$3/$script ;;
      *) case_script=$(dirname "$1")/scripts/$script ;;
    esac
    case_line=$line case_end=$end case_shows=$shows case_without=$without
    return 0
  done < <(table_cases "$1" 2>/dev/null)
  return 1
}

# table_expected TABLE ID: the case's expected lines, "LINE<tab>PATTERN".
table_expected() {
  awk -v mode=expected -v want="$2" -v shown="$(shown "$1")" "$case_table_awk" "$1"
}

# lines_match EXPECTED ACTUAL WHERE CASE_LINE: exit 0 when ACTUAL has exactly EXPECTED's
# lines (table_expected's), each matching its pattern; else the first difference on
# stdout, at WHERE:LINE, the table's line that expected it (CASE_LINE, the case's own, for
# a line printed past the last expected). Patterns match left to right without
# backtracking: "*" skips to the first place where the literal text after it occurs.
lines_match() {
  awk -v expectedFile="$1" -v where="$3" -v caseLine="$4" '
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
    BEGIN {
      while ((getline entry < expectedFile) > 0) {
        tab = index(entry, "\t"); total++
        from[total] = substr(entry, 1, tab - 1); want[total] = substr(entry, tab + 1)
      }
    }
    { got[++count] = $0 }
    END {
      while (count > 0 && got[count] == "") count--
      for (i = 1; i <= total || i <= count; i++) {
        if (i > total) { printf "%s:%d: the case expects %d lines; the script printed more, its line %d: \"%s\"\n", where, caseLine, total, i, got[i]; exit 1 }
        if (i > count) { printf "%s:%d: expected \"%s\"; the script printed only %d lines\n", where, from[i], want[i], count; exit 1 }
        if (!matches(want[i], got[i])) { printf "%s:%d: expected \"%s\"; the script printed \"%s\" (its line %d)\n", where, from[i], want[i], got[i], i; exit 1 }
      }
    }' "$2"
}
