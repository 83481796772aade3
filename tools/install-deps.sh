#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, and only those missing.
# Checks tools first so that a machine that has everything pays well under a second.
set -euo pipefail

say() { printf 'install-deps: %s\n' "$*"; }

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null 2>&1; then sudo "$@"
  else say "need root (or sudo) to run: $*"; exit 1
  fi
}

have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

want=()
need() { have_pkg "$1" || want+=("$1"); }

command -v cmake >/dev/null 2>&1 || want+=(cmake)
command -v g++ >/dev/null 2>&1 || want+=(g++)
command -v make >/dev/null 2>&1 || want+=(make)
[ -f /usr/src/googletest/CMakeLists.txt ] || want+=(googletest)
[ -f /usr/include/gtest/gtest.h ] || want+=(libgtest-dev)
command -v i686-w64-mingw32-g++-posix >/dev/null 2>&1 || want+=(g++-mingw-w64-i686-posix)
command -v i686-w64-mingw32-objdump >/dev/null 2>&1 || want+=(binutils-mingw-w64-i686)
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || want+=(g++-mingw-w64-x86-64-posix)
command -v x86_64-w64-mingw32-objdump >/dev/null 2>&1 || want+=(binutils-mingw-w64-x86-64)
command -v wine >/dev/null 2>&1 || want+=(wine)
[ -x /usr/lib/wine/wine64 ] || want+=(wine64)
command -v aarch64-linux-gnu-g++ >/dev/null 2>&1 || want+=(g++-aarch64-linux-gnu)
command -v arm-linux-gnueabihf-g++ >/dev/null 2>&1 || want+=(g++-arm-linux-gnueabihf)
{ command -v qemu-aarch64 && command -v qemu-arm; } >/dev/null 2>&1 || want+=(qemu-user)
# HSP 3.6's compiler works only built 32-bit (its records pick 64-bit pointers by _WIN64
# alone); Debian's i686 cross compiler installs beside the armhf one, gcc-multilib does not.
command -v i686-linux-gnu-g++ >/dev/null 2>&1 || want+=(g++-i686-linux-gnu)
foreign=()
if ! have_pkg wine32:i386; then want+=(wine32:i386); foreign+=(i386); fi
if [ "${WITH_COVERAGE:-0}" = 1 ]; then command -v gcovr >/dev/null 2>&1 || want+=(gcovr); fi
command -v zip >/dev/null 2>&1 || want+=(zip)
command -v unzip >/dev/null 2>&1 || want+=(unzip)

# The real HSP runtimes the script suite builds from source: the Linux console runtime
# for each architecture (its ARM builds against Debian's multiarch libraries, run under
# qemu-user), HSP3Dish on SDL2 and Mesa's software GL, the GUI runs under Xvfb and their
# screenshots read back with tesseract.
command -v patch >/dev/null 2>&1 || want+=(patch)
command -v xz >/dev/null 2>&1 || want+=(xz-utils)
for arch in amd64 arm64 armhf; do
  for pkg in libffi-dev libgpiod-dev; do
    if ! have_pkg "$pkg:$arch"; then
      want+=("$pkg:$arch")
      [ "$arch" = amd64 ] || foreign+=("$arch")
    fi
  done
done
for pkg in libsdl2-dev libsdl2-image-dev libsdl2-mixer-dev libsdl2-ttf-dev libgl-dev libegl-dev libgl1-mesa-dri \
           libcurl4-openssl-dev fonts-ipaexfont-gothic xvfb xauth imagemagick tesseract-ocr tesseract-ocr-eng; do
  need "$pkg"
done

# make bench draws docs/pacing.png with gnuplot (without X: gnuplot-nox).
command -v gnuplot >/dev/null 2>&1 || want+=(gnuplot-nox)

# The Windows game runtimes under Wine: wined3d (Direct3D 8 for hsp3dish.exe) and HGIMG4
# (hsp3gp.exe) draw through Wine's 32-bit OpenGL, on Mesa's software renderer.
for pkg in libgl1 libglx-mesa0 libgl1-mesa-dri; do
  if ! have_pkg "$pkg:i386"; then want+=("$pkg:i386"); foreign+=(i386); fi
done

if [ ${#want[@]} -eq 0 ]; then exit 0; fi

say "missing: ${want[*]}"
if ! command -v apt-get >/dev/null 2>&1; then
  say "no apt-get here: install these by hand: ${want[*]}"; exit 1
fi
for arch in $(printf '%s\n' "${foreign[@]}" | sort -u); do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    say "enabling the $arch architecture (Wine's 32-bit part, the ARM runtimes' libraries)"
    as_root dpkg --add-architecture "$arch"
  fi
done
say "apt-get update"
as_root apt-get update -q || { say "apt-get update failed"; exit 1; }
say "apt-get install ${want[*]}"
if ! as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${want[@]}"; then
  say "could not install: ${want[*]}"; exit 1
fi
say "done"
