#!/usr/bin/env bash
# Checks a built plug-in DLL as a file: its export names are exactly the expected set,
# it imports only the expected DLL!function pairs, and it holds no x87 or FP-control
# instruction (and nothing beyond SSE2).
# Usage: check_pe.sh OBJDUMP DLL EXPECTED_EXPORTS EXPECTED_IMPORTS
set -uo pipefail
objdump=$1 dll=$2 want_exports=$3 want_imports=$4
fail=0
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

"$objdump" -p "$dll" > "$tmp/headers" || { echo "objdump failed on $dll"; exit 1; }

# Export names: the lines under "[Ordinal/Name Pointer] Table".
awk '/^\[Ordinal\/Name Pointer\] Table/{on=1; next} on && /^\t\[/{print $NF; next} on{on=0}' "$tmp/headers" | sort > "$tmp/exports"
grep -v '^#' "$want_exports" | sed '/^$/d' | sort > "$tmp/want_exports"
missing=$(comm -13 "$tmp/exports" "$tmp/want_exports")
extra=$(comm -23 "$tmp/exports" "$tmp/want_exports")
[ -n "$missing" ] && { echo "exports missing:"; echo "$missing" | sed 's/^/  /'; fail=1; }
[ -n "$extra" ] && { echo "exports not expected:"; echo "$extra" | sed 's/^/  /'; fail=1; }

# Imports as DLL!function, DLL names upper-cased (import libraries differ in case).
awk '/^\tDLL Name:/{dll=toupper($3); next}
     dll && /^\t[0-9a-f]+\t +[0-9]+ +[A-Za-z_]/{print dll "!" $3; next}
     /^$/{dll=""}' "$tmp/headers" | sort > "$tmp/imports"
grep -v '^#' "$want_imports" | sed '/^$/d' | awk -F'!' '{print toupper($1) "!" $2}' | sort > "$tmp/want_imports"
missing=$(comm -13 "$tmp/imports" "$tmp/want_imports")
extra=$(comm -23 "$tmp/imports" "$tmp/want_imports")
[ -n "$missing" ] && { echo "imports missing:"; echo "$missing" | sed 's/^/  /'; fail=1; }
[ -n "$extra" ] && { echo "imports not expected:"; echo "$extra" | sed 's/^/  /'; fail=1; }

# Code: no x87 instruction at all (so no extended precision and no control-word switch),
# no SSE/x87 control-state access, nothing newer than SSE2.
"$objdump" -d --no-show-raw-insn "$dll" | awk -F'\t' 'NF>=2{print $2}' | awk '{print $1}' > "$tmp/mnemonics"
banned='^(f[a-z0-9]*|ldmxcsr|stmxcsr|vldmxcsr|vstmxcsr|fxsave|fxrstor|xsave.*|xrstor.*|emms)$'
newer='^(addsubp[sd]|haddp[sd]|hsubp[sd]|lddqu|mov[sh]dup|movddup|pshufb|palignr|pmaddubsw|pmulhrsw|pabs[bwd]|psign[bwd]|ph(add|sub)[a-z]*|pblend.*|blendv?p[sd]|pmovsx.*|pmovzx.*|ptest|round[ps][sd]|dpp[sd]|insertps|extractps|pextr[bdq]|pinsr[bdq]|pmin[su][bdw]|pmax[su][bdw]|pmuldq|pmulld|packusdw|pcmpeqq|pcmpgtq|pcmp[ei]str[im]|crc32|popcnt|lzcnt|tzcnt|v[a-z0-9]+)$'
bad=$(grep -E "$banned" "$tmp/mnemonics" | sort | uniq -c)
[ -n "$bad" ] && { echo "x87 or floating-point control instructions found:"; echo "$bad"; fail=1; }
bad=$(grep -E "$newer" "$tmp/mnemonics" | sort | uniq -c)
[ -n "$bad" ] && { echo "instructions beyond SSE2 found:"; echo "$bad"; fail=1; }
[ -s "$tmp/mnemonics" ] || { echo "no code disassembled"; fail=1; }

[ $fail = 0 ] && echo "$(basename "$dll"): $(wc -l < "$tmp/exports") exports, $(wc -l < "$tmp/imports") imports, $(wc -l < "$tmp/mnemonics") instructions checked"
exit $fail
