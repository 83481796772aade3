#!/usr/bin/env bash
# Builds upstream's Linux GUI runtime hsp3dish (SDL2 + OpenGL, with obaq physics) for
# x86-64 from the HSP host archive, as the runtime "dish", so our libchronolap.so is
# loaded and called by the real HSP3Dish; launch-hsp3dish.sh runs it under Xvfb.
# Usage: build-hsp3dish.sh RUNTIME ARCHIVE OUT_DIR
#   RUNTIME: dish; gives OUT_DIR/hsp3dish, the font it opens beside itself (ipaexg.ttf),
#   OUT_DIR/make.log and, once the runtime starts, OUT_DIR/built
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 3 ] || { echo "usage: build-hsp3dish.sh RUNTIME ARCHIVE OUT_DIR" >&2; exit 2; }
runtime=$1 archive=$(realpath "$2") out=$(realpath -m "$3")
[ "$runtime" = dish ] || { echo "build-hsp3dish: unknown runtime '$runtime' (dish)" >&2; exit 2; }
# Upstream's makefile builds for the machine it runs on, and dish is the x86-64 runtime.
[ "$(uname -m)" = x86_64 ] || { echo "build-hsp3dish: dish is built on x86-64, not $(uname -m)" >&2; exit 1; }

# hsp3dish renders every mes with this font, opened from its own folder.
font=/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf
[ -f "$font" ] || { echo "build-hsp3dish: no $font (Debian package fonts-ipaexfont-gothic)" >&2; exit 1; }
builder=build-hsp3dish
source "$here/build-steps.sh"
need_tools make gcc g++
begin_build "$out/make.log" "$out/hsp3dish"
patches=("$here/patches/linux-ffi-return-value.patch" "$here/patches/linux-gpiod-message-stderr.patch"
  "$here"/patches/dish-*.patch)
src="$out/src"
prepare_source "$src" "${patches[@]}"

# Upstream's own target, flags and link line.
make -C "$src" -j"$(nproc)" hsp3dish >>"$log" 2>&1 || fail "hsp3dish did not build"
cp "$src/hsp3dish" "$out/hsp3dish"
cp "$font" "$out/ipaexg.ttf"

# Started without an object it says "Startup failed." before it opens any window: this
# proves the program and its SDL2, GL, curl, gpiod and ffi libraries load on this machine.
banner=$("$out/hsp3dish" 2>&1 || true)
echo "$banner" >>"$log"
grep -q 'Startup failed' <<<"$banner" || fail "the built hsp3dish does not start"

finish_build "$out/hsp3dish"
touch "$out/built"
