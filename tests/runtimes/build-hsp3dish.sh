#!/usr/bin/env bash
# Builds upstream's Linux GUI runtimes for x86-64 from the HSP host archive with upstream's
# makefile target: hsp3dish (SDL2 + OpenGL, with obaq physics), or hsp3gp (HGIMG4, from the
# second archive's sources), so our libchronolap.so is loaded and called by the real
# runtime, run under Xvfb.
# Usage: build-hsp3dish.sh NAME ARCHIVE OUT_DIR | --inputs NAME
#   gives OUT_DIR/PROGRAM (the row's) and the font it opens beside itself (ipaexg.ttf);
#   for hsp3gp also OUT_DIR/res, the shaders and font HGIMG4 loads from the current folder;
#   and OUT_DIR/vsync_model.so (linux/vsync_model.c), its swap on a modelled display's refresh
set -euo pipefail
builder=hsp3dish
source "$(dirname "$0")/build-steps.sh"
builder_takes make-target define patch archive
row_files patches patch
target=$(row_value make-target)
list_inputs "${patches[@]}" "$steps_dir/linux/vsync_model.c"
# Upstream's makefile builds for the machine it runs on.
[ "$(uname -m)" = "$rt_arch" ] || fail "$name is built on $rt_arch, not $(uname -m)"

# hsp3dish renders every mes with this font, opened from its own folder.
font=/usr/share/fonts/opentype/ipaexfont-gothic/ipaexg.ttf
[ -f "$font" ] || fail "no $font (Debian package fonts-ipaexfont-gothic)"
need_tools make gcc g++
rm -rf "$out/$rt_program" "$out/res"
src="$out/src"
prepare_source "$src" "${patches[@]}"

# Upstream's own target, flags and link line; the row's define words are its CFLAGS_ENV.
row_defines row_flags
make -C "$src" -j"$(nproc)" CFLAGS_ENV="${row_flags[*]}" "$target" || fail "$target did not build"
cp "$src/$target" "$out/$rt_program"
cp "$font" "$out/ipaexg.ttf"
if [ "$target" = hsp3gp ]; then
  cp -R "$src/sample/hgimg4/res" "$out/res" || fail "no res/ in the host's sample/hgimg4"
fi

# The vsync model the launcher preloads into the runtime when HSP_TEST_VSYNC is set.
gcc -O2 -Wall -shared -fPIC -o "$out/vsync_model.so" "$steps_dir/linux/vsync_model.c" -ldl ||
  fail "vsync_model.so did not build"

# Started without an object it says "Startup failed." before it opens any window: this
# proves the program and its SDL2, GL, curl, gpiod and ffi libraries load on this machine.
banner=$("$out/$rt_program" 2>&1 || true)
echo "$banner"
grep -q 'Startup failed' <<<"$banner" || fail "the built $rt_program does not start"
