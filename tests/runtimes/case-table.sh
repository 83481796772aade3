# The script table's reader, sourced by run-case.sh. A case is a header line
#   == SCRIPT | RUNTIMES | END
# followed by the lines the script must print. SCRIPT is a file in scripts/ or a shipped
# sample (sample/NAME.hsp, taken from the staged release); RUNTIMES are runtime names or
# the groups below; END is "end N" (the exit status; every printed line must match),
# "error N" (the run stops on HSP error N; the lines are what comes first) or "runs S"
# (a GUI run of S seconds with a screenshot; the lines are what comes first). In an
# expected line "*" matches any text and "{a..b}" any integer from a to b; a case whose
# only line is "= OTHER" expects what case OTHER does. Lines that start with "#" are
# comments.

runtime_groups() {
  local word
  for word in "$@"; do
    case $word in
      windows) echo win32-cl win64-cl ;;
      linux) echo linux-cl linux-arm64-cl linux-armhf-cl ;;
      console) echo win32-cl win64-cl linux-cl linux-arm64-cl linux-armhf-cl ;;
      *) echo "$word" ;;
    esac
  done
}

# "ID|SCRIPT|RUNTIMES|END" for each case; the ID is the script's name without .hsp.
table_headers() {
  awk -F'|' '/^==/ {
      script = $1; sub(/^==[ \t]*/, "", script); sub(/[ \t]+$/, "", script)
      id = script; sub(/.*\//, "", id); sub(/\.hsp$/, "", id)
      gsub(/^[ \t]+|[ \t]+$/, "", $2); gsub(/^[ \t]+|[ \t]+$/, "", $3)
      if (seen[id]++) { print "case-table: two cases named " id > "/dev/stderr"; exit 1 }
      print id "|" script "|" $2 "|" $3
    }' "$1"
}

table_pairs() {
  local id script runtimes end runtime
  table_headers "$1" | while IFS='|' read -r id script runtimes end; do
    for runtime in $(runtime_groups $runtimes); do echo "$id $runtime"; done
  done
}

# Sets case_script, case_end and case_expected (a file of the expected lines) for one ID.
table_case() {
  local table=$1 want=$2 id script runtimes end
  while IFS='|' read -r id script runtimes end; do
    [ "$id" = "$want" ] || continue
    case $script in
      sample/*) case_script="$release/$script" ;;
      *) case_script="$(dirname "$table")/scripts/$script" ;;
    esac
    case_end=$end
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
        /^==/ { id = $0; sub(/^==[ \t]*/, "", id); sub(/[ \t]*\|.*/, "", id); sub(/.*\//, "", id); sub(/\.hsp$/, "", id)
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
