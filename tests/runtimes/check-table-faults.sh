#!/usr/bin/env bash
# The suite's readers against the faults of table-faults.txt: each faulty row or case, added
# to a copy of its table, must stop the check CMake runs when it configures, with its message
# at its own line; each pair of expected and printed lines must match or fail as it says,
# and each case run on the runtimes its features select.
# Usage: check-table-faults.sh
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source "$here/case-table.sh"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
ln -s "$here/scripts" "$tmp/scripts"
failures=0 checked=0

# The messages as they would read for the suite's own tables.
said() { sed "s|$tmp/|tests/runtimes/|g" "$tmp/said"; }
found() { # MESSAGE FIRST LAST FILE: the message said of FILE at one of these lines
  local line
  for ((line = $2; line <= $3; line++)); do
    grep -qF -- "$4:$line: $1" <(said) && return 0
  done
  return 1
}
wrong() { echo "FAIL: $1"; sed 's/^/  said: /' <(said); failures=$((failures + 1)); }

# What CMake runs for a runtime table: the rows checked, then each row's builder lists its
# inputs (here the added row's alone: the others are the suite's own, checked as it configures).
configure_rows() {
  local rows name builder rest
  rows=$(RUNTIME_TABLE=$tmp/runtimes.txt bash "$here/runtime-table.sh" --rows) || return 1
  read -r name builder rest < <(tail -n 1 <<<"$rows")
  RUNTIME_TABLE=$tmp/runtimes.txt bash "$here/build-$builder.sh" --inputs "$name" >/dev/null
}

while IFS= read -r entry; do
  case $entry in
    runtime:*)
      row=${entry#runtime: }; message=${row##* => }; row=${row% => *}
      cp "$here/runtimes.txt" "$tmp/runtimes.txt"
      echo "$row" >> "$tmp/runtimes.txt"
      at=$(grep -c '' "$tmp/runtimes.txt")
      if configure_rows 2> "$tmp/said"; then wrong "the row was taken: $row"
      elif ! found "$message" "$at" "$at" tests/runtimes/runtimes.txt; then wrong "not said at line $at: $message"
      fi ;;
    case:*)
      text=${entry#case: }; message=${text##* => }; text=${text% => *}
      cp "$here/cases.txt" "$tmp/cases.txt"
      first=$(( $(grep -c '' "$tmp/cases.txt") + 2 ))
      printf '\n%b\n' "$text" >> "$tmp/cases.txt"
      last=$(grep -c '' "$tmp/cases.txt")
      if table_pairs "$tmp/cases.txt" > /dev/null 2> "$tmp/said"; then wrong "the case was taken: $text"
      elif ! found "$message" "$first" "$last" tests/runtimes/cases.txt; then wrong "not said at lines $first to $last: $message"
      fi ;;
    match:*)
      rest=${entry#match: }; message=${rest##* => }; rest=${rest% => *}
      printf '%b\n' "${rest% => *}" | awk '{ print NR "\t" $0 }' > "$tmp/expected"
      printf '%b\n' "${rest#* => }" > "$tmp/printed"
      lines_match "$tmp/expected" "$tmp/printed" cases.txt 0 > "$tmp/said"
      status=$?
      if [ "$message" = - ]; then
        [ $status = 0 ] || wrong "these should match: $rest"
      elif [ $status = 0 ]; then wrong "these should not match: $rest"
      elif ! grep -qE -- ":[0-9]+: $(sed 's/[][\.*^$(){}+?|/]/\\&/g' <<<"$message")" "$tmp/said"; then wrong "not said: $message"
      fi ;;
    selects:*)
      text=${entry#selects: }; want=${text##* => }; text=${text% => *}
      cp "$here/cases.txt" "$tmp/cases.txt"
      printf '\n%b\n' "$text" >> "$tmp/cases.txt"
      got=$(table_pairs "$tmp/cases.txt" 2> "$tmp/said" | awk '$1 == "extra" { printf "%s%s", sep, $2; sep = " " }')
      [ "$got" = "$want" ] || { echo "the case ran on: ${got:-nothing}" >> "$tmp/said"; wrong "not on $want alone: $text"; } ;;
    *) continue ;;
  esac
  checked=$((checked + 1))
done < "$here/table-faults.txt"
echo "$checked checked, $failures failed"
[ $failures = 0 ] && [ $checked -gt 0 ]
