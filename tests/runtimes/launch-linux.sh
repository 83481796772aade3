#!/usr/bin/env bash
# Runs a compiled HSP object on one of our Linux console runtimes (hsp3cl), natively on
# x86-64 or under qemu-user on arm64/armhf, with the release's libchronolap.so for that
# architecture on the library path, where the runtime's dlopen looks for it.
# Usage: launch-linux.sh RUNTIME RUNTIME_DIR RELEASE_DIR WORK_DIR AX
#   RUNTIME: linux-cl | linux-arm64-cl | linux-armhf-cl; AX: a file name inside WORK_DIR
#   Exits with the script's status (end N), non-zero after a script error.
set -euo pipefail
usage() { echo "usage: launch-linux.sh RUNTIME RUNTIME_DIR RELEASE_DIR WORK_DIR AX" >&2; exit 2; }
[ $# -eq 5 ] || {
  [ $# -eq 7 ] && echo "launch-linux: $1 is a console runtime: it takes no SECONDS/SCREENSHOT" >&2
  usage
}
runtime=$1 runtime_dir=$(realpath "$2") release=$(realpath "$3") work=$4 ax=$5

# qemu -L / keeps paths unmapped: the ARM program takes its loader, C library, libffi
# and libgpiod from Debian's multiarch folders (/lib/<triplet>), as on a real ARM machine.
case $runtime in
  linux-cl) arch=x86_64 run=() ;;
  linux-arm64-cl) arch=arm64 run=(qemu-aarch64 -L /) ;;
  linux-armhf-cl) arch=armhf run=(qemu-arm -L /) ;;
  *) echo "launch-linux: unknown runtime '$runtime'" >&2; usage ;;
esac
program=$runtime_dir/hsp3cl
lib=$release/linux/$arch
[ -x "$program" ] || { echo "launch-linux: no runtime at $program (build it with build-linux-cl.sh)" >&2; exit 2; }
[ -f "$lib/libchronolap.so" ] || { echo "launch-linux: no $lib/libchronolap.so in the release" >&2; exit 2; }
[ -f "$work/$ax" ] || { echo "launch-linux: no object $work/$ax" >&2; exit 2; }

cd "$work"
if [ ${#run[@]} -eq 0 ]; then
  LD_LIBRARY_PATH=$lib exec "$program" "$ax"
fi
# -E sets the variable for the ARM program only; the host's dynamic loader, which starts
# qemu itself, never sees a folder of ARM libraries. QEMU_LD_PREFIX would undo -L.
unset QEMU_LD_PREFIX
exec "${run[@]}" -E LD_LIBRARY_PATH="$lib" "$program" "$ax"
