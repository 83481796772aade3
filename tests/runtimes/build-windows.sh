#!/usr/bin/env bash
# Builds one of the Windows HSP runtimes of the table from the HSP host archive with
# MinGW-w64, to run under Wine: the console runtime hsp3cl and the GUI runtimes (hsp3,
# hsp3utf, hsp3_64), each linked statically, from the file lists and defines of
# upstream's Visual Studio projects as the row names them.
# Usage: build-windows.sh NAME ARCHIVE OUT_DIR | --inputs NAME
#   gives OUT_DIR/PROGRAM (the row's) and, for a GUI runtime, OUT_DIR/desktop-run.exe
set -euo pipefail
builder=windows
source "$(dirname "$0")/build-steps.sh"
here=$steps_dir

builder_takes sources define patch add-source force-include
row_files patches patch
row_files ours add-source
row_files forced force-include
source_set=$(row_value sources)

# Sources of upstream's projects (win32/hsp3cl.vcxproj; win32gui/hsp3.vcxproj, whose
# unicode configurations and hsp3_64.vcxproj take supio_win_unicode.cpp for supio_win.cpp),
# with COM compiled out; the COM-only sources then compile to nothing and are left out.
core=(filepack.cpp hsp3crypt.cpp hsp3utfcnv.cpp dpmread.cpp hsp3.cpp hsp3code.cpp hsp3debug.cpp
  hsp3int.cpp hspvar_core.cpp hspvar_double.cpp hspvar_int.cpp hspvar_label.cpp hspvar_str.cpp
  hspvar_struct.cpp stack.cpp strbuf.cpp strnote.cpp)
gui_common=(win32gui/fcpoly.cpp win32gui/filedlg.cpp win32gui/hsp3extlib.cpp win32gui/hsp3ext_win.cpp
  win32gui/hsp3gr_wingui.cpp win32gui/hsp3win.cpp win32gui/hspwnd_obj.cpp win32gui/hspwnd_win.cpp
  win32gui/main.cpp win32gui/mmman.cpp win32gui/stb_image.c)
case $source_set in
  console) sources=("${core[@]}" win32gui/filedlg.cpp win32gui/hsp3extlib.cpp win32gui/hsp3ext_win.cpp
    win32gui/supio_win.cpp win32/hsp3cl.cpp win32/hsp3gr_win.cpp win32/main.cpp) subsystem=-mconsole ;;
  gui) sources=("${core[@]}" "${gui_common[@]}" win32gui/supio_win.cpp) subsystem=-mwindows ;;
  gui-unicode) sources=("${core[@]}" "${gui_common[@]}" win32gui/supio_win_unicode.cpp) subsystem=-mwindows ;;
  *) row_error "sources=$source_set is not console, gui or gui-unicode" ;;
esac
gui_helper=()
[ "$rt_kind" = gui ] && gui_helper=("$here/windows/desktop_run.c")
list_inputs "${patches[@]}" "${ours[@]}" "${forced[@]}" "${gui_helper[@]}"

row_defines row_flags
defines=(-DWIN32 -DHSPWIN -DHSPDEBUG -DNDEBUG -D_CRT_SECURE_NO_WARNINGS -DHSP_COM_UNSUPPORTED "${row_flags[@]}")
for f in "${forced[@]}"; do defines+=(-include "$f"); done
libs=(-lcomctl32 -lwinmm -lole32 -loleaut32 -luuid -lcomdlg32 -lshell32 -lgdi32 -luser32
  -ladvapi32 -lwinspool -lmsimg32 -limm32)
case $rt_arch in
  i686) triplet=i686-w64-mingw32 ;;
  x86_64) triplet=x86_64-w64-mingw32 ;;
esac
program=$rt_program
cc=$triplet-gcc-posix cxx=$triplet-g++-posix windres=$triplet-windres objdump=$triplet-objdump
need_tools "$cc" "$cxx" "$windres" "$objdump" wine make
rm -f "$out/$program" "$out/desktop-run.exe"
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
  # A GUI runtime's resources: its icon and the manifest for common controls 6.
  if [ "$rt_kind" = gui ]; then
    echo "$objdir/hsp3res.o: $hsp3/win32gui/hsp3.rc"
    printf '\tcd %s && %s hsp3.rc -O coff -o %s\n' "$hsp3/win32gui" "$windres" "$objdir/hsp3res.o"
    objects+=("$objdir/hsp3res.o")
  fi
  echo "all: ${objects[*]}"
} > "$rules"
make -f "$rules" -j"$(nproc)" all || fail "the objects did not compile"

# Static: the program needs no MinGW DLL (libgcc, libstdc++, winpthread) beside it.
"$cxx" -static "$subsystem" -o "$out/$program" "${objects[@]}" "${libs[@]}" || fail "$program did not link"
imports=$("$objdump" -p "$out/$program" | sed -n 's/^\s*DLL Name: //p')
echo "imports: ${imports//$'\n'/ }"
if grep -qiE 'libgcc|libstdc|libwinpthread' <<<"$imports"; then
  fail "$program needs a MinGW DLL"
fi

# The launcher starts a GUI runtime through this, on a Wine desktop of the run's own.
if [ "$rt_kind" = gui ]; then
  "$cc" -O2 -Wall -static -o "$out/desktop-run.exe" "$here/windows/desktop_run.c" -lshell32 ||
    fail "desktop-run.exe did not build"
fi

# It starts under Wine: without a file hsp3cl prints its banner, a GUI runtime says that
# its startup failed (it found no object to run).
case $rt_kind in
  console) expect='^OpenHSP CL ver' ;;
  gui) expect='^Startup failed' ;;
esac
banner=$(cd "$out" && { timeout -k 5 300 bash "$here/../../tools/wine-run.sh" "$out/$program" </dev/null 2>&1 || true; } | tr -d '\r')
echo "$banner"
grep -qE "$expect" <<<"$banner" || fail "the built $program does not start under Wine"
