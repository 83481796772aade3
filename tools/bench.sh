#!/usr/bin/env bash
# make bench: times the shipped DLLs against the raw OS calls under Wine, counts the
# instructions their exports and handler paths execute, for both Windows architectures,
# and writes docs/benchmarks.md.
set -euo pipefail
cd "$(dirname "$0")/.."
out=docs/benchmarks.md
mkdir -p docs
run() { (cd "build/$1/bin" && ../../../tools/wine-run.sh ../../wineprefix "./$2"); }

declare -A timings counts
for arch in win32 win64; do
  echo "bench: Wine timings of the $arch DLLs"
  timings[$arch]=$(run $arch bench.exe)
  echo "${timings[$arch]}"
  echo "bench: instructions executed in the $arch DLLs"
  counts[$arch]=$(run $arch count_instructions.exe)
  echo "${counts[$arch]}"
done

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
{
  echo "# Benchmarks"
  echo
  echo "Run on $(date -u +%Y-%m-%d), CPU: ${cpu:-unknown}, $(nproc) cores, $(wine --version)."
  echo "Reproduce with \`make bench\` (it runs \`tools/bench.sh\`)."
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
  echo "## Where the instructions go"
  echo
  echo "- The common lap path: the cursor and its link, one pointer store to move the mark, the"
  echo "  64-bit difference in registers, a test that it fits 32 bits (32-bit build only), one"
  echo "  integer-to-double conversion, a division by the frequency converted once at"
  echo "  initialisation, the multiplication by 10^6, and SSE2's truncation, whose one comparison"
  echo "  against its out-of-range answer selects the full rule for everything else."
  echo "- Off the common path (a difference or a lap beyond 32 bits on the 32-bit build, a"
  echo "  frequency past 2^53 anywhere) the full rule converts on the halves and truncates on"
  echo "  the bits: roughly 80 to 110 instructions on the 32-bit build; on the 64-bit one, whose"
  echo "  own conversions cover 64 bits, only a frequency past 2^53 leaves the common path, for"
  echo "  about a dozen instructions more."
  echo "- A bare lap code's own work is its handler path less the bare clock code's: the same"
  echo "  dispatch and result (type 4, the cell's address) around, in the lap's place, one call"
  echo "  to timeGetTime."
  echo "- GetTickCount and QueryPerformanceFrequency cost a few ns under Wine (a read of shared"
  echo "  memory), so the export's own call through a pointer, its null check and its stores are"
  echo "  a large share of them: the 1.10 ratio cannot hold for a call that is itself barely more"
  echo "  than a call."
} > "$out"
echo "bench: wrote $out"
