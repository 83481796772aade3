#!/usr/bin/env bash
# Builds one of the Windows HSP runtimes from the HSP host archive with MinGW-w64, to run
# under Wine: the console runtime hsp3cl for 32-bit (win32-cl) or 64-bit (win64-cl, the
# HSP64 build) and the 32-bit GUI runtime hsp3 (win32-gui), each linked statically.
# Usage: build-windows.sh RUNTIME ARCHIVE OUT_DIR
#   RUNTIME: win32-cl | win64-cl | win32-gui
#   gives OUT_DIR/hsp3cl.exe (console) or OUT_DIR/hsp3.exe and OUT_DIR/desktop-run.exe (GUI),
#   OUT_DIR/compile.log and, once the runtime starts under Wine, OUT_DIR/built
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 3 ] || { echo "usage: build-windows.sh RUNTIME ARCHIVE OUT_DIR" >&2; exit 2; }
runtime=$1 archive=$(realpath "$2") out=$(realpath -m "$3")
prefix=$(realpath -m "$here/../../build/wineprefix")

# Sources and defines are those of upstream's Visual Studio projects (Release|Win32 of
# win32/hsp3cl.vcxproj and win32gui/hsp3.vcxproj, hsp3_64.vcxproj for HSP64), with COM
# compiled out; the COM-only sources then compile to nothing and are left out.
core=(filepack.cpp hsp3crypt.cpp hsp3utfcnv.cpp dpmread.cpp hsp3.cpp hsp3code.cpp hsp3debug.cpp
  hsp3int.cpp hspvar_core.cpp hspvar_double.cpp hspvar_int.cpp hspvar_label.cpp hspvar_str.cpp
  hspvar_struct.cpp stack.cpp strbuf.cpp strnote.cpp)
console=("${core[@]}" win32gui/filedlg.cpp win32gui/hsp3extlib.cpp win32gui/hsp3ext_win.cpp
  win32gui/supio_win.cpp win32/hsp3cl.cpp win32/hsp3gr_win.cpp win32/main.cpp)
gui=("${core[@]}" win32gui/fcpoly.cpp win32gui/filedlg.cpp win32gui/hsp3extlib.cpp
  win32gui/hsp3ext_win.cpp win32gui/hsp3gr_wingui.cpp win32gui/hsp3win.cpp win32gui/hspwnd_obj.cpp
  win32gui/hspwnd_win.cpp win32gui/main.cpp win32gui/mmman.cpp win32gui/supio_win.cpp win32gui/stb_image.c)
defines=(-DWIN32 -DHSPWIN -DHSPDEBUG -DNDEBUG -D_CRT_SECURE_NO_WARNINGS -DHSP_COM_UNSUPPORTED)
libs=(-lcomctl32 -lwinmm -lole32 -loleaut32 -luuid -lcomdlg32 -lshell32 -lgdi32 -luser32
  -ladvapi32 -lwinspool -lmsimg32 -limm32)
patches=("$here/patches/windows-alert-prints.patch")
ours=()	# sources of our own (tests/runtimes/windows/)

case $runtime in
  win32-cl)
    triplet=i686-w64-mingw32 program=hsp3cl.exe sources=("${console[@]}")
    defines+=(-D_CONSOLE -DHSP_PLUGIN_RELAY) subsystem=-mconsole
    patches+=("$here/patches/windows-console-no-blocking.patch" "$here/patches/windows-plugin-error-relay.patch")
    ours=("$here/windows/plugin_relay.cpp")
    ;;
  win64-cl)
    # No relay here: x86-64 MinGW unwinds through the system's tables, our DLL's .pdata
    # included, as the official 64-bit runtime does. The DLL-call routine is our GAS port.
    triplet=x86_64-w64-mingw32 program=hsp3cl.exe sources=("${console[@]}")
    defines+=(-D_CONSOLE -DHSP64) subsystem=-mconsole
    patches+=("$here/patches/windows-console-no-blocking.patch")
    ours=("$here/windows/call_extfunc64.S")
    ;;
  win32-gui)
    triplet=i686-w64-mingw32 program=hsp3.exe sources=("${gui[@]}")
    defines+=(-D_WINDOWS -DHSPWINGUI -DHSP_PLUGIN_RELAY) subsystem=-mwindows
    patches+=("$here/patches/windows-mingw-build.patch" "$here/patches/windows-gui-prints.patch"
      "$here/patches/windows-gui-start-marker.patch" "$here/patches/windows-plugin-error-relay.patch")
    ours=("$here/windows/plugin_relay.cpp")
    ;;
  *) echo "build-windows: unknown runtime '$runtime' (win32-cl, win64-cl or win32-gui)" >&2; exit 2 ;;
esac
cc=$triplet-gcc-posix cxx=$triplet-g++-posix windres=$triplet-windres objdump=$triplet-objdump
builder=build-windows
source "$here/build-steps.sh"
need_tools "$cc" "$cxx" "$windres" "$objdump" wine make
begin_build "$out/compile.log" "$out/$program" "$out/desktop-run.exe"
src="$out/src"
prepare_source "$src" "${patches[@]}"
hsp3=$src/src/hsp3

# One make rule per object, so the compile runs on every core and stops at the first
# failure; -O2 as upstream's Release builds, its warnings in the log.
objdir=$out/obj
rm -rf "$objdir" && mkdir -p "$objdir"
flags=(-O2 -Wno-write-strings "${defines[@]}")
rules=$objdir/Makefile
objects=()
{
  for s in "${sources[@]}" "${ours[@]}"; do
    case $s in /*) path=$s ;; *) path=$hsp3/$s ;; esac
    o=$objdir/$(basename "${s%.*}").o
    case $s in
      *.c) compile="$cc ${flags[*]} -c" ;;
      *.S) compile="$cc -c" ;;
      /*) compile="$cxx -std=gnu++17 ${flags[*]} -I$hsp3 -c" ;;	# ours, with the runtime's headers
      *) compile="$cxx -std=gnu++17 ${flags[*]} -c" ;;
    esac
    echo "$o: $path"
    printf '\t%s %s -o %s\n' "$compile" "$path" "$o"
    objects+=("$o")
  done
  # The GUI runtime's resources: its icon and the manifest for common controls 6.
  if [ "$runtime" = win32-gui ]; then
    echo "$objdir/hsp3res.o: $hsp3/win32gui/hsp3.rc"
    printf '\tcd %s && %s hsp3.rc -O coff -o %s\n' "$hsp3/win32gui" "$windres" "$objdir/hsp3res.o"
    objects+=("$objdir/hsp3res.o")
  fi
  echo "all: ${objects[*]}"
} > "$rules"
make -f "$rules" -j"$(nproc)" all >>"$log" 2>&1 || fail "the objects did not compile"

# Static: the program needs no MinGW DLL (libgcc, libstdc++, winpthread) beside it.
"$cxx" -static "$subsystem" -o "$out/$program" "${objects[@]}" "${libs[@]}" >>"$log" 2>&1 ||
  fail "$program did not link"
imports=$("$objdump" -p "$out/$program" | sed -n 's/^\s*DLL Name: //p')
echo "imports: ${imports//$'\n'/ }" >>"$log"
if grep -qiE 'libgcc|libstdc|libwinpthread' <<<"$imports"; then
  fail "$program needs a MinGW DLL"
fi

# The launcher starts the GUI runtime through this, on a Wine desktop of the run's own.
if [ "$runtime" = win32-gui ]; then
  "$cc" -O2 -Wall -static -o "$out/desktop-run.exe" "$here/windows/desktop_run.c" -lshell32 >>"$log" 2>&1 ||
    fail "desktop-run.exe did not build"
fi

# It starts under Wine: without a file hsp3cl prints its banner, hsp3 says that its startup
# failed (it found no object to run).
case $program in
  hsp3cl.exe) expect='^OpenHSP CL ver' ;;
  hsp3.exe) expect='^Startup failed' ;;
esac
banner=$(cd "$out" && { timeout -k 5 300 bash "$here/../../tools/wine-run.sh" "$prefix" "$out/$program" </dev/null 2>&1 || true; } | tr -d '\r')
echo "$banner" >>"$log"
grep -qE "$expect" <<<"$banner" || fail "the built $program does not start under Wine"

finish_build "$out/$program"
touch "$out/built"
