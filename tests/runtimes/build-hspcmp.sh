#!/usr/bin/env bash
# Builds the HSP compiler of one host release for this machine. HSP 3.7's twice over: hspcmp
# makes objects for the Linux runtimes (it defines _hsplinux, as upstream's does) and
# hspcmp-win for the Windows ones (_hspwin), which is what a script's #ifdef branches see on
# each. HSP 3.6's once, as its src/hspcmp/makefile.linux lists it: it defines no platform
# macro, and only built 32-bit does it write objects its runtimes read.
# Usage: build-hspcmp.sh hspcmp|hspcmp-RELEASE ARCHIVE OUT_DIR | --inputs hspcmp|hspcmp-RELEASE
set -euo pipefail
builder=hspcmp
source "$(dirname "$0")/build-steps.sh"

case $rt_host in
  3.6)
    list_inputs
    need_tools i686-linux-gnu-gcc
    src="$out/src"
    prepare_source "$src"
    # Its makefile reads the sources as cp932, but the repository's are UTF-8: the same
    # bytes for its cp932 strings come from reading them as what they are. Its records pick
    # 64-bit pointers by _WIN64 alone, so a 64-bit build writes objects the runtimes
    # misread; linked statically, the i686 build needs no 32-bit libraries here.
    make -C "$src/src/hspcmp" -f makefile.linux -j"$(nproc)" CC=i686-linux-gnu-gcc LIBS=-static \
      CFLAGS="-Wall -std=c++11 --input-charset=UTF-8 --exec-charset=cp932 -DHSPLINUX -DHSPDEBUG" hspcmp ||
      fail "hspcmp did not build"
    cp "$src/src/hspcmp/hspcmp" "$out/hspcmp"
    echo "build-hspcmp: $out/hspcmp (HSP $rt_host)"
    exit 0 ;;
esac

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
