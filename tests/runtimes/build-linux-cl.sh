#!/usr/bin/env bash
# Builds upstream's Linux console runtime hsp3cl from the HSP host archive for the row's
# architecture: x86-64 natively, arm64 or armhf cross-built (run under qemu-user), so our
# libchronolap.so is loaded and called by the real runtime on each.
# Usage: build-linux-cl.sh NAME ARCHIVE OUT_DIR | --inputs NAME    (gives OUT_DIR/hsp3cl)
set -euo pipefail
builder=linux-cl
source "$(dirname "$0")/build-steps.sh"
mapfile -t patches < <(row_patches)
list_inputs "${patches[@]}"

# Upstream's makefile defines HSP64 for every target; the row's env= keeps it off the
# 32-bit one, where it would not match the pointer size (it changes record layouts).
env_flags=$(runtime_build_values env); [ "$env_flags" = - ] && env_flags=
case $rt_arch in
  x86_64) triplet="" ;;
  arm64) triplet=aarch64-linux-gnu- ;;
  armhf) triplet=arm-linux-gnueabihf- ;;
  *) fail "no Linux build for $rt_arch" ;;
esac
run=()
[ "$rt_emulator" = - ] || run=("$rt_emulator" -L /)
cc=${triplet}gcc cxx=${triplet}g++
need_tools "$cc" "$cxx" "${run[@]:0:1}"
rm -f "$out/hsp3cl"
src="$out/src"
prepare_source "$src" "${patches[@]}"

# The object list is upstream's (OBJS_CL), read from its makefile.
# shellcheck disable=SC2016
objects=$(printf 'print-cl-objects:\n\t@echo $(OBJS_CL)\n' | make -s --no-print-directory -C "$src" -f makefile -f - print-cl-objects)
[ -n "$objects" ] || fail "no OBJS_CL in the archive's makefile"

# Upstream's own compile rules and flags; only the compilers and CFLAGS_ENV change.
# shellcheck disable=SC2086
make -C "$src" -j"$(nproc)" CC="$cc" CXX="$cxx" CFLAGS_ENV="$env_flags" $objects 2>&1 | tee "$out/objects.log" ||
  fail "the objects did not compile"
if [ -z "$env_flags" ] && grep -q 'HSP64 is defined, but pointer is 32bit' "$out/objects.log"; then
  fail "HSP64 reached a 32-bit build"
fi

# Upstream's link line without -lcurl: nothing in the console runtime calls curl
# (hsp3dish's web task does), so the ARM builds need no multiarch curl.
# shellcheck disable=SC2086
(cd "$src" && "$cxx" $objects -lm -lstdc++ -lgpiod -lpthread -lffi -o "$out/hsp3cl") || fail "hsp3cl did not link"

# Started without a file the runtime prints its banner: this proves the program, its C
# library and the multiarch libffi/libgpiod load on this machine (through qemu-user on ARM).
banner=$("${run[@]}" "$out/hsp3cl" 2>&1 || true)
echo "$banner"
grep -q '^OpenHSP CL ver' <<<"$banner" || fail "the built hsp3cl does not start"
