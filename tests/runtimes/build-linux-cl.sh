#!/usr/bin/env bash
# Builds upstream's Linux console runtime hsp3cl from the HSP host archive for one of
# x86-64 (native), arm64 or armhf (cross-built, run under qemu-user by launch-linux.sh),
# so our libchronolap.so is loaded and called by the real runtime on each architecture.
# Usage: build-linux-cl.sh RUNTIME ARCHIVE OUT_DIR
#   RUNTIME: linux-cl | linux-arm64-cl | linux-armhf-cl
#   gives OUT_DIR/hsp3cl, its full log OUT_DIR/hsp3cl-build.log (apart from build.log,
#   which build-runtime.sh fills with this script's output) and, once it starts, OUT_DIR/built
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 3 ] || { echo "usage: build-linux-cl.sh RUNTIME ARCHIVE OUT_DIR" >&2; exit 2; }
runtime=$1 archive=$(realpath "$2") out=$(realpath -m "$3")

patches=("$here/patches/linux-ffi-return-value.patch" "$here/patches/linux-cl-stop-message.patch"
  "$here/patches/linux-gpiod-message-stderr.patch")
# Upstream's makefile defines HSP64 for every target; it only belongs on 64-bit ones,
# where it matches the pointer size (it changes record layouts and parameter offsets).
case $runtime in
  linux-cl) triplet="" env_flags=-DHSP64 run=() ;;
  linux-arm64-cl) triplet=aarch64-linux-gnu- env_flags=-DHSP64 run=(qemu-aarch64 -L /) ;;
  linux-armhf-cl)
    triplet=arm-linux-gnueabihf- env_flags="" run=(qemu-arm -L /)
    # armhf faults (SIGBUS) on unaligned LDRD/LDM, which g++ may use on the object's
    # in-place tables; upstream's unoptimised build happens not to, an -O2 one does.
    patches+=("$here/patches/linux-armhf-unaligned-tables.patch")
    ;;
  *) echo "build-linux-cl: unknown runtime '$runtime' (linux-cl, linux-arm64-cl or linux-armhf-cl)" >&2; exit 2 ;;
esac
cc=${triplet}gcc cxx=${triplet}g++
builder=build-linux-cl
source "$here/build-steps.sh"
need_tools "$cc" "$cxx" "${run[@]:0:1}"
begin_build "$out/hsp3cl-build.log" "$out/hsp3cl"
src="$out/src"
prepare_source "$src" "${patches[@]}"

# The object list is upstream's (OBJS_CL), read from its makefile.
# shellcheck disable=SC2016
objects=$(printf 'print-cl-objects:\n\t@echo $(OBJS_CL)\n' | make -s --no-print-directory -C "$src" -f makefile -f - print-cl-objects)
[ -n "$objects" ] || fail "no OBJS_CL in the archive's makefile"

# Upstream's own compile rules and flags; only the compilers and CFLAGS_ENV change.
# shellcheck disable=SC2086
make -C "$src" -j"$(nproc)" CC="$cc" CXX="$cxx" CFLAGS_ENV="$env_flags" $objects >>"$log" 2>&1 ||
  fail "the objects did not compile"
if [ -z "$env_flags" ] && grep -q 'HSP64 is defined, but pointer is 32bit' "$log"; then
  fail "HSP64 reached a 32-bit build"
fi

# Upstream's link line without -lcurl: nothing in the console runtime calls curl
# (hsp3dish's web task does), so the ARM builds need no multiarch curl.
# shellcheck disable=SC2086
(cd "$src" && "$cxx" $objects -lm -lstdc++ -lgpiod -lpthread -lffi -o "$out/hsp3cl") >>"$log" 2>&1 ||
  fail "hsp3cl did not link"

# Started without a file the runtime prints its banner: this proves the program, its C
# library and the multiarch libffi/libgpiod load on this machine (through qemu-user on ARM).
banner=$("${run[@]}" "$out/hsp3cl" 2>&1 || true)
echo "$banner" >>"$log"
grep -q '^OpenHSP CL ver' <<<"$banner" || fail "the built hsp3cl does not start"

finish_build "$out/hsp3cl"
touch "$out/built"
