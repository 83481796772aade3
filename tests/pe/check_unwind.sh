#!/usr/bin/env bash
# Checks a 64-bit plug-in DLL for the unwind entries the system unwinder needs when
# the runtime's exception passes through our frames: every instruction that moves RSP
# or calls out lies inside a function that has a .pdata entry. Leaf functions, which
# touch neither, need none.
# Usage: check_unwind.sh OBJDUMP DLL
set -uo pipefail
objdump=$1 dll=$2
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

"$objdump" -p "$dll" | sed -n '/^The Function Table/,/^$/p' | awk 'NF == 4 && $1 ~ /^[0-9a-f]+:$/ {print $2 "\t" $3}' > "$tmp/ranges"
"$objdump" -d --no-show-raw-insn "$dll" | awk -F'\t' '/^ +[0-9a-f]+:\t/ {sub(/:$/, "", $1); gsub(/ /, "", $1); print $1 "\t" $2}' > "$tmp/code"
[ -s "$tmp/code" ] || { echo "no code disassembled"; exit 1; }

# Instructions that make a function non-leaf: a call, or anything that writes RSP.
awk -F'\t' '$2 ~ /^(call|push|pop|enter|leave)/ || $2 ~ /,%rsp$/ {print $1 "\t" $2}' "$tmp/code" > "$tmp/frame_ops"
uncovered=$(awk -F'\t' -v ranges="$tmp/ranges" 'function hex(s,  i, n) { n = 0; s = tolower(s); for (i = 1; i <= length(s); ++i) n = n * 16 + index("0123456789abcdef", substr(s, i, 1)) - 1; return n }
  FILENAME == ranges {lo[++n] = hex($1); hi[n] = hex($2); next}
  { a = hex($1); ok = 0; for (i = 1; i <= n; ++i) if (a >= lo[i] && a < hi[i]) { ok = 1; break }
    if (!ok) print "  " $1 "\t" $2 }' "$tmp/ranges" "$tmp/frame_ops")
if [ -n "$uncovered" ]; then
  echo "$(basename "$dll"): frame instructions outside every .pdata entry:"; echo "$uncovered"; exit 1
fi
echo "$(basename "$dll"): $(wc -l < "$tmp/ranges") unwind entries cover all $(wc -l < "$tmp/frame_ops") frame instructions"
