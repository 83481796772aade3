#!/usr/bin/env bash
# make bench: times the shipped DLLs against the raw OS calls under Wine, counts the
# native build's instructions per operation under callgrind, writes docs/benchmarks.md.
set -euo pipefail
cd "$(dirname "$0")/.."
out=docs/benchmarks.md
mkdir -p docs

instructions() {  # total instructions callgrind collects for: bench_native OP N
  valgrind --tool=callgrind --callgrind-out-file=/dev/null build/bench-native/bench_native "$1" "$2" 2>&1 |
    sed -n 's/.*Collected : \([0-9]*\).*/\1/p'
}
per_op() {  # instructions per call of OP beyond the same loop doing nothing
  local n=200000 base with
  base=$(instructions none $n)
  with=$(instructions "$1" $n)
  echo $(( (with - base) / n ))
}

echo "bench: Wine timings of the shipped DLLs"
wine_table=$(cd build/win32/bin && ../../../tools/wine-run.sh ../wineprefix ./bench.exe)
echo "$wine_table"

echo "bench: callgrind instruction counts of the native build"
raw_counter=$(per_op raw-counter)
raw_time=$(per_op raw-time)
raw_statement=$(per_op raw-statement)
raw_function=$(per_op raw-function)
native_table="| operation | instructions/call | raw parts | raw instructions | beyond raw | target | met |
|---|---:|---|---:|---:|---|---|"
row() {  # name op raw_name raw_count [target_max]
  local total beyond met=""
  total=$(per_op "$2"); beyond=$(( total - $4 ))
  if [ -n "${5:-}" ]; then if [ "$beyond" -le "$5" ]; then met=yes; else met="**no**"; fi; fi
  native_table+=$'\n'"| $1 | $total | $3 | $4 | $beyond | ${5:+≤ $5} | $met |"
}
row '`_aqueryHRPmicrosec_cfunc@0`' take 'counter read' "$raw_counter" 40
row '`_aqueryHRPmicrosec_n_cfunc@0`' peek 'counter read' "$raw_counter" 40
row '`_aqueryHRPmicrosec@4`' take-into 'counter read' "$raw_counter" 40
row '`_mmtGetTime@4`' mmt 'timeGetTime' "$raw_time"
row '`_queryHRPCounter@4`' counter 'counter read' "$raw_counter"
row 'statement 0x020' statement 'next + counter + storage' "$raw_statement"
row 'function 0x120' function 'next + counter + next' "$raw_function"
row 'bare 0x420' bare 'counter read' "$raw_counter"
echo "$native_table"

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
{
  echo "# Benchmarks"
  echo
  echo "Run on $(date -u +%Y-%m-%d), CPU: ${cpu:-unknown}, $(nproc) cores, $(wine --version)."
  echo "Reproduce with \`make bench\` (it runs \`tools/bench.sh\`)."
  echo
  echo "## Under Wine, the shipped DLLs against the raw OS call (ns per call)"
  echo
  echo "$wine_table"
  echo
  echo "## Native build under callgrind (instructions per call, clock functions stubbed)"
  echo
  echo "Command per row: \`valgrind --tool=callgrind build/bench-native/bench_native OP 200000\`,"
  echo "less the same loop with \`none\`, divided by 200,000. These figures do not move with machine noise."
  echo
  echo "$native_table"
  echo
  echo "## Where the time goes"
  echo
  echo "- GetTickCount and QueryPerformanceFrequency cost a few ns under Wine (a read of shared memory),"
  echo "  so the export's own call through a pointer, its null check and its stores are a large share"
  echo "  of them: the 1.10 target cannot hold for a call that is itself barely more than a call."
  echo "- A lap query's work beyond the counter read is the conversion: two integer-to-double"
  echo "  conversions (one SSE2 instruction each when the value fits 32 bits, else through the halves),"
  echo "  one division, one multiplication and a truncation (one SSE2 instruction below 2^31 us, else on"
  echo "  the bits), all kept off the x87 unit and its control word; the native build compiles the same"
  echo "  portable code, so its count stands for the 32-bit one."
} > "$out"
echo "bench: wrote $out"
