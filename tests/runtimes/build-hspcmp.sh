#!/usr/bin/env bash
# Builds the HSP compiler for this machine twice over: hspcmp makes objects for the
# Linux runtimes (it defines _hsplinux, as upstream's does) and hspcmp-win for the
# Windows ones (_hspwin), which is what a script's #ifdef branches see on each.
# Usage: build-hspcmp.sh hspcmp ARCHIVE OUT_DIR | --inputs hspcmp
set -euo pipefail
builder=hspcmp
source "$(dirname "$0")/build-steps.sh"
patches=("$steps_dir/patches/hspcmp-windows-target.patch")
list_inputs "${patches[@]}"
src="$out/src"
prepare_source "$src" "${patches[@]}"
make -C "$src" -j"$(nproc)" hspcmp || fail "hspcmp did not build"
cp "$src/hspcmp" "$out/hspcmp"

# The same objects with the one translation unit that names the target rebuilt.
flags=(-Wno-write-strings -std=c++11 --exec-charset=UTF-8 -DHSPLINUX -DHSPDEBUG -DHSP_COM_UNSUPPORTED -DHSP64)
g++ "${flags[@]}" -DHSPCMP_FOR_WINDOWS -c "$src/src/hspcmp/hsc3.cpp" -o "$out/hsc3-windows.o" || fail "hsc3.cpp did not compile"
objects=()
for o in "$src"/src/hspcmp/*.o "$src"/src/hsp3/strnote.o "$src"/src/hsp3/strbuf.o "$src"/src/hsp3/linux/supio_linux.o; do
  [ "$(basename "$o")" = hsc3.o ] || objects+=("$o")
done
g++ "${objects[@]}" "$out/hsc3-windows.o" -s -o "$out/hspcmp-win" || fail "hspcmp-win did not link"
echo "build-hspcmp: $out/hspcmp and $out/hspcmp-win"
