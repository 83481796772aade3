#!/usr/bin/env bash
# make bench: times the shipped DLLs against the raw OS calls under Wine, counts the
# instructions their exports and handler paths execute, for both Windows architectures,
# measures clawait's frame pacing on the real HSP runtimes (with and without vsync) and the
# game runtimes' first frames, and writes docs/benchmarks.md and docs/pacing.png (each
# frame's period on three runtimes, tools/plot-pacing.sh).
# Usage: bench.sh [WIN32_BUILD WIN64_BUILD]: build trees relative to the checkout
# (default build/win32 build/win64, what `make bench` builds).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=docs/benchmarks.md
declare -A builds=([win32]=$(realpath -m "${1:-build/win32}") [win64]=$(realpath -m "${2:-build/win64}"))
mkdir -p docs
run() { (cd "${builds[$1]}/bin" && "$root/tools/wine-run.sh" "./$2"); }

declare -A timings counts
began=$(date +%s)
echo "bench: frame pacing on the real HSP runtimes"
# The pacing runs' frames are kept for the picture.
kept=$(mktemp -d); trap 'rm -rf "$kept"' EXIT
pacing=$(PACING_KEEP=$kept bash tools/bench-pacing.sh build/runtimes)
echo "$pacing"
bash tools/plot-pacing.sh "$kept" docs/pacing.png
echo "bench: the game runtimes' first frames"
first_frames=$(bash tools/bench-first-frames.sh build/runtimes)
echo "$first_frames"
echo "bench: frame pacing with vsync, on the suite's model of a display"
vsync=$(bash tools/bench-vsync.sh build/runtimes)
echo "$vsync"
for arch in win32 win64; do
  echo "bench: Wine timings of the $arch DLLs in ${builds[$arch]}"
  timings[$arch]=$(run $arch bench.exe)
  echo "${timings[$arch]}"
  echo "bench: instructions executed in the $arch DLLs"
  counts[$arch]=$(run $arch count_instructions.exe)
  echo "${counts[$arch]}"
done

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
took=$(( $(date +%s) - began ))
{
  echo "# Benchmarks"
  echo
  echo "Run on $(date -u +%Y-%m-%d), CPU: ${cpu:-unknown}, $(nproc) cores, $(wine --version)."
  echo "Reproduce with \`make bench\` (it runs \`tools/bench.sh\`); this run took $((took / 60)) min $((took % 60)) s."
  for arch in win32 win64; do
    if [ $arch = win32 ]; then title="32-bit: Chronolap.dll, Chronotick.dll"; else title="64-bit: Chronolap64.dll, Chronotick64.dll"; fi
    echo
    echo "## $title"
    echo
    echo "### Instructions executed in the DLL (shipped bytes, single-stepped under Wine)"
    echo
    echo "Every call runs with the trap flag set; a vectored exception handler counts the single"
    echo "steps whose address lies in the DLL's image. The clock imports are patched to scripted"
    echo "fakes, so each row takes the path it names and its count is exact; the fakes' own"
    echo "instructions are not counted, the call to them is. \"Beyond the counter read\" leaves"
    echo "out the two instructions that load the counter's address and call it."
    echo
    echo "${counts[$arch]}"
    echo
    echo "### Time under Wine against the raw OS call (ns per call)"
    echo
    echo "${timings[$arch]}"
  done
  echo
  echo "$pacing"
  echo
  echo "$first_frames"
  echo
  echo "$vsync"
  echo
  echo "## Where the instructions go"
  echo
  echo "- The common lap path: the cursor, a test that the last initialisation left a frequency"
  echo "  from 1 MHz to 2^53 (which also says the ring is linked), the link, one pointer store to"
  echo "  move the mark, the 64-bit difference in registers, a test that it fits 32 bits (63 on the"
  echo "  64-bit build), one integer-to-double conversion, a division by the frequency converted"
  echo "  once at initialisation, the multiplication by 10^6, and SSE2's truncation. From 1 MHz such"
  echo "  a difference cannot give a lap the truncation does not hold, so no range check is needed"
  echo "  there, and nothing on this path can raise the invalid, zero-divide or overflow exception."
  echo "- Off the common path (a frequency below 1 MHz, zero and negative ones included, or past"
  echo "  2^53, a difference beyond 32 bits on the 32-bit build or 63 on the 64-bit one) the full"
  echo "  rule catches a zero frequency on the integer, converts (on the halves on the 32-bit build)"
  echo "  and reads the product's range off its bits before it truncates; the rows above give"
  echo "  its counts per path. A zero frequency never divides."
  echo "- A bare lap code's own work is its handler path less the bare clock code's: the same"
  echo "  dispatch and result (type 4, the cell's address) around, in the lap's place, one call"
  echo "  to timeGetTime."
  echo "- GetTickCount and QueryPerformanceFrequency cost a few ns under Wine (a read of shared"
  echo "  memory), so the export's own call through a pointer, its null check and its stores are"
  echo "  a large share of them: the 1.10 ratio cannot hold for a call that is itself barely more"
  echo "  than a call."
} > "$out"
echo "bench: wrote $out"
