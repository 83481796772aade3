#!/usr/bin/env bash
# Checks the built libchronolap.so as a file: it exports exactly the entry points, its
# only import is clock_gettime, it needs nothing but the C library, it carries unwind
# tables for the runtime's exceptions, and its code suits the target's baseline
# (ARMv6 with VFPv2 on armhf; no x87 on x86-64), touching no floating-point control or
# status register.
# Usage: check_elf.sh READELF OBJDUMP LIBRARY EXPECTED_EXPORTS
set -uo pipefail
readelf=$1 objdump=$2 lib=$3 want_exports=$4
fail=0
bad() { echo "FAIL: $*"; fail=1; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

"$readelf" -W --dyn-syms "$lib" | awk '$1 ~ /^[0-9]+:$/ && $5 != "LOCAL" {sub(/@.*/, "", $8); print $7, $8}' > "$tmp/symbols"
awk '$1 != "UND" {print $2}' "$tmp/symbols" | sort > "$tmp/exports"
awk '$1 == "UND" && $2 != "" {print $2}' "$tmp/symbols" | sort > "$tmp/imports"
grep -v '^#' "$want_exports" | sed '/^$/d' | sort > "$tmp/want"
diff -q "$tmp/want" "$tmp/exports" >/dev/null || bad "exports differ: $(diff "$tmp/want" "$tmp/exports" | grep '^[<>]' | tr '\n' ' ')"
[ "$(cat "$tmp/imports")" = "clock_gettime" ] || bad "imports are not just clock_gettime: $(tr '\n' ' ' < "$tmp/imports")"

"$readelf" -W -d "$lib" > "$tmp/dynamic"
needed=$(sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' "$tmp/dynamic" | tr '\n' ' ')
[ "$needed" = "libc.so.6 " ] || bad "needs more than the C library: $needed"
grep -q TEXTREL "$tmp/dynamic" && bad "text relocations"

"$readelf" -W -l "$lib" > "$tmp/segments"
"$readelf" -W -A "$lib" > "$tmp/attributes" 2>/dev/null
if grep -q 'Tag_CPU_arch:' "$tmp/attributes"; then
  grep -q 'EXIDX' "$tmp/segments" || bad "no ARM exception index: the runtime's exceptions could not pass"
  grep -q 'Tag_CPU_arch: v6$' "$tmp/attributes" || bad "not built for ARMv6: $(grep Tag_CPU_arch: "$tmp/attributes")"
  grep -q 'Tag_FP_arch: VFPv2$' "$tmp/attributes" || bad "not built for VFPv2: $(grep Tag_FP_arch "$tmp/attributes")"
  grep -q 'Tag_THUMB_ISA_use: Thumb-2' "$tmp/attributes" && bad "Thumb-2 code, which ARMv6 lacks"
else
  grep -q 'GNU_EH_FRAME' "$tmp/segments" || bad "no unwind table header: the runtime's exceptions could not pass"
fi
"$objdump" -d --no-show-raw-insn "$lib" | awk -F'\t' 'NF >= 2 {print $2}' > "$tmp/code"
[ -s "$tmp/code" ] || bad "no code disassembled"
if "$objdump" -f "$lib" | grep -q 'x86-64'; then
  banned=$(awk '{print $1}' "$tmp/code" | grep -E '^(f[a-z0-9]*|ldmxcsr|stmxcsr|fxsave|fxrstor)$' | sort | uniq -c)
else
  banned=$(grep -iE '^(vmrs|vmsr|fmrx|fmxr|fmstat)\b|^(mrs|msr)\b.*\bfp(cr|sr)\b' "$tmp/code" | sort | uniq -c)
fi
[ -z "$banned" ] || bad "x87 or floating-point control and status instructions: $banned"

[ $fail = 0 ] && echo "$(basename "$lib"): $(wc -l < "$tmp/exports") exports, imports clock_gettime, needs $needed"
exit $fail
