#!/usr/bin/env bash
# Builds upstream's Linux console runtime hsp3cl from the HSP host archive for the row's
# architecture: x86-64 natively, arm64 or armhf cross-built (run under qemu-user), so our
# libchronolap.so is loaded and called by the real runtime on each.
# Usage: build-linux-cl.sh NAME ARCHIVE OUT_DIR | --inputs NAME    (gives OUT_DIR/PROGRAM, the row's)
set -euo pipefail
builder=linux-cl
source "$(dirname "$0")/build-steps.sh"
builder_takes define patch
row_files patches patch
list_inputs "${patches[@]}"

# Upstream's makefile sets CFLAGS_ENV to -DHSP64 for every target; the row's define words
# take its place, so a 32-bit row names none (HSP64 would not match its pointer size, and
# it changes record layouts).
row_defines row_flags
case $rt_arch in
  x86_64) triplet="" ;;
  arm64) triplet=aarch64-linux-gnu- ;;
  armhf) triplet=arm-linux-gnueabihf- ;;
esac
run=()
[ "$rt_emulator" = - ] || run=("$rt_emulator" -L /)
cc=${triplet}gcc cxx=${triplet}g++
need_tools "$cc" "$cxx" "${run[@]:0:1}"
rm -f "$out/$rt_program"
src="$out/src"
prepare_source "$src" "${patches[@]}"

# The object list is upstream's (OBJS_CL), read from its makefile.
# shellcheck disable=SC2016
objects=$(printf 'print-cl-objects:\n\t@echo $(OBJS_CL)\n' | make -s --no-print-directory -C "$src" -f makefile -f - print-cl-objects)
[ -n "$objects" ] || fail "no OBJS_CL in the archive's makefile"

# Upstream's own compile rules and flags; only the compilers and CFLAGS_ENV change.
# shellcheck disable=SC2086
make -C "$src" -j"$(nproc)" CC="$cc" CXX="$cxx" CFLAGS_ENV="${row_flags[*]}" $objects 2>&1 | tee "$out/objects.log" ||
  fail "the objects did not compile"
if grep -q 'HSP64 is defined, but pointer is 32bit' "$out/objects.log"; then
  fail "HSP64 reached a 32-bit build (the row's define=HSP64)"
fi

# Upstream's link line without -lcurl: nothing in the console runtime calls curl
# (hsp3dish's web task does), so the ARM builds need no multiarch curl.
# shellcheck disable=SC2086
(cd "$src" && "$cxx" $objects -lm -lstdc++ -lgpiod -lpthread -lffi -o "$out/$rt_program") || fail "$rt_program did not link"

# Started without a file the runtime prints its banner: this proves the program, its C
# library and the multiarch libffi/libgpiod load on this machine (through qemu-user on ARM).
banner=$("${run[@]}" "$out/$rt_program" 2>&1 || true)
echo "$banner"
grep -q '^OpenHSP CL ver' <<<"$banner" || fail "the built $rt_program does not start"
