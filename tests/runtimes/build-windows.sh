#!/usr/bin/env bash
# Builds one of the Windows HSP runtimes of the table from the HSP host archive with
# MinGW-w64, to run under Wine: the console runtime hsp3cl, the GUI runtimes (hsp3,
# hsp3utf, hsp3_64) and the game runtimes (hsp3dish, HGIMG4's hsp3gp), each linked
# statically, from the file lists and defines of upstream's Visual Studio projects as the
# row names them.
# Usage: build-windows.sh NAME ARCHIVE OUT_DIR | --inputs NAME
#   gives OUT_DIR/PROGRAM (the row's) and, for a GUI runtime, OUT_DIR/desktop-run.exe
set -euo pipefail
builder=windows
source "$(dirname "$0")/build-steps.sh"
here=$steps_dir

builder_takes sources define patch add-source force-include archive host
row_files patches patch
row_files ours add-source
row_files forced force-include
source_set=$(row_value sources)

# Sources of upstream's projects (win32/hsp3cl.vcxproj; win32gui/hsp3.vcxproj, whose
# unicode configurations and hsp3_64.vcxproj take supio_win_unicode.cpp for supio_win.cpp),
# with COM compiled out; the COM-only sources then compile to nothing and are left out.
projects=()
core=(dpmread.cpp hsp3.cpp hsp3code.cpp hsp3debug.cpp
  hsp3int.cpp hspvar_core.cpp hspvar_double.cpp hspvar_int.cpp hspvar_label.cpp hspvar_str.cpp
  hspvar_struct.cpp stack.cpp strbuf.cpp strnote.cpp)
# HSP 3.6's projects list the same but for the three sources 3.7 added.
[ "$rt_host" = 3.6 ] || core=(filepack.cpp hsp3crypt.cpp hsp3utfcnv.cpp "${core[@]}")
gui_common=(win32gui/fcpoly.cpp win32gui/filedlg.cpp win32gui/hsp3extlib.cpp win32gui/hsp3ext_win.cpp
  win32gui/hsp3gr_wingui.cpp win32gui/hsp3win.cpp win32gui/hspwnd_obj.cpp win32gui/hspwnd_win.cpp
  win32gui/main.cpp win32gui/mmman.cpp win32gui/stb_image.c)
case $source_set in
  console) sources=("${core[@]}" win32gui/filedlg.cpp win32gui/hsp3extlib.cpp win32gui/hsp3ext_win.cpp
    win32gui/supio_win.cpp win32/hsp3cl.cpp win32/hsp3gr_win.cpp win32/main.cpp) subsystem=-mconsole ;;
  gui) sources=("${core[@]}" "${gui_common[@]}" win32gui/supio_win.cpp) subsystem=-mwindows ;;
  gui-unicode) sources=("${core[@]}" "${gui_common[@]}" win32gui/supio_win_unicode.cpp) subsystem=-mwindows ;;
  # The game runtimes' projects are in the second archive: their file lists, defines and
  # include folders are read from them once the source is unpacked (Release|Win32).
  dish) projects=(hsp3dish/win32/hsp3dish.vcxproj) subsystem=-mwindows ;;
  gp) projects=(hsp3dish/gameplay/gameplay.vcxproj hsp3dish/win32gp/hsp3gp.vcxproj) subsystem=-mwindows ;;
  *) row_error "sources=$source_set is not console, gui, gui-unicode, dish or gp" ;;
esac
gui_helper=()
[ "$rt_kind" = gui ] && gui_helper=("$here/windows/desktop_run.c")
list_inputs "${patches[@]}" "${ours[@]}" "${forced[@]}" "${gui_helper[@]}"

row_defines row_flags
defines=(-DWIN32 -DHSPWIN -DHSPDEBUG -DNDEBUG -D_CRT_SECURE_NO_WARNINGS -DHSP_COM_UNSUPPORTED "${row_flags[@]}")
for f in "${forced[@]}"; do defines+=(-include "$f"); done
libs=(-lcomctl32 -lwinmm -lole32 -loleaut32 -luuid -lcomdlg32 -lshell32 -lgdi32 -luser32
  -ladvapi32 -lwinspool -lmsimg32 -limm32)
# The game runtimes also link what their sources name with #pragma comment: HSP3Dish the
# DirectX 8 SDK's libraries from its tree (its d3dx8.lib wants the SDK's own dxguid.lib,
# whose GUIDs MinGW's would repeat), HGIMG4 OpenGL; both DirectSound and WinINet.
game_libs() {
  local sdk=$src/src/hsp3dish/win32/lib/lib
  case $source_set in
    dish) libs+=("$sdk/d3d8.lib" "$sdk/d3dx8.lib" "$sdk/d3dxof.lib" "$sdk/dxguid.lib" -luuid -ldsound -lwininet) ;;
    gp) libs+=(-lopengl32 -lglu32 -ldxguid -ldsound -lwininet) ;;
  esac
}
case $rt_arch in
  i686) triplet=i686-w64-mingw32 ;;
  x86_64) triplet=x86_64-w64-mingw32 ;;
esac
program=$rt_program
cc=$triplet-gcc-posix cxx=$triplet-g++-posix windres=$triplet-windres objdump=$triplet-objdump
need_tools "$cc" "$cxx" "$windres" "$objdump" wine make
rm -rf "$out/$program" "$out/desktop-run.exe" "$out/res"
src="$out/src"
prepare_source "$src" "${patches[@]}"
hsp3=$src/src/hsp3

# vcxproj_release PROJECT: "source FILE", "define SYMBOL" and "include DIR" lines for its
# Release|Win32 build, paths made absolute from the project's folder.
vcxproj_release() {
  local dir
  dir=$(dirname "$1")
  tr -d '\r' < "$1" | awk -v dir="$dir" '
    function path(p) { gsub(/\\/, "/", p); sub(/\/$/, "", p); return dir "/" p }
    /<ItemDefinitionGroup / { inrelease = ($0 ~ /'"'"'Release\|Win32'"'"'/) }
    /<\/ItemDefinitionGroup>/ { inrelease = 0 }
    inrelease && /<PreprocessorDefinitions>/ {
      v = $0; sub(/.*<PreprocessorDefinitions>/, "", v); sub(/<.*/, "", v)
      n = split(v, d, ";"); for (i = 1; i <= n; i++) if (d[i] != "" && d[i] !~ /^%/) print "define " d[i]
    }
    inrelease && /<ClCompile>/ { incl = 1 }
    inrelease && incl && /<AdditionalIncludeDirectories>/ {
      v = $0; sub(/.*<AdditionalIncludeDirectories>/, "", v); sub(/<.*/, "", v)
      n = split(v, d, ";"); for (i = 1; i <= n; i++) if (d[i] != "" && d[i] !~ /^%/) print "include " path(d[i])
    }
    inrelease && /<\/ClCompile>/ { incl = 0 }
    /<ClCompile Include="/ {
      f = $0; sub(/.*Include="/, "", f); sub(/".*/, "", f)
      if ($0 ~ /\/>[ \t]*$/) { print "source " path(f); next }
      item = path(f); excluded = 0; initem = 1; next
    }
    initem && /ExcludedFromBuild/ && /'"'"'Release\|Win32'"'"'/ && />true</ { excluded = 1 }
    initem && /<\/ClCompile>/ { if (!excluded) print "source " item; initem = 0 }'
}

# One make rule per object, so the compile runs on every core and stops at the first
# failure; -O2 as upstream's Release builds, its warnings in the log.
objdir=$out/obj
rm -rf "$objdir" && mkdir -p "$objdir"
flags=(-O2 -Wno-write-strings "${defines[@]}")
rules=$objdir/Makefile
objects=()
rc=$hsp3/win32gui/hsp3.rc
# rule SOURCE COMPILE...: the make rule of one object, named from its path under src/.
rule() {
  local path=$1 o; shift
  case $path in
    "$src"/*) o=$(realpath -m --relative-to="$src/src" "$path") ;;
    *) o=ours/$(basename "$path") ;;
  esac
  o=$objdir/${o//\//_}
  o=${o%.*}.o
  echo "$o: $path"
  printf '\t%s %s -o %s\n' "$*" "$path" "$o"
  objects+=("$o")
}
{
  if [ ${#projects[@]} -eq 0 ]; then
    for s in "${sources[@]}"; do
      case $s in
        *.c) rule "$hsp3/$s" "$cc" "${flags[@]}" -c ;;
        *) rule "$hsp3/$s" "$cxx" -std=gnu++17 "${flags[@]}" -c ;;
      esac
    done
  fi
  # A game runtime's projects, each with its own defines and include folders. Upstream's
  # toolset compiles for SSE2 (/arch:SSE2), and so must we: Direct3D sets the x87 unit to
  # single precision, which would round every double kept in x87 registers to a float.
  # Nor may a double's text depend on the x87 unit: msvcrt's printf formats it, a C
  # runtime's as in upstream's build, not MinGW's own (which g++ picks), which uses x87.
  # MSVC also searches the folders of the files that include a header, hence src/hsp3dish.
  for project in "${projects[@]}"; do
    project_defines=() project_includes=(-I"$src/src/hsp3dish")
    while read -r kind value; do
      case $kind in
        define) project_defines+=(-D"$value") ;;
        include) project_includes+=(-I"$value") ;;
      esac
    done < <(vcxproj_release "$src/src/$project")
    game_flags=(-O2 -msse2 -mfpmath=sse -D__USE_MINGW_ANSI_STDIO=0 -Wno-write-strings "${project_defines[@]}" "${row_flags[@]}" "${project_includes[@]}")
    for f in "${forced[@]}"; do game_flags+=(-include "$f"); done
    while read -r kind value; do
      [ "$kind" = source ] || continue
      [ -f "$value" ] || { echo "build-windows: $project names $value, which is not there" >&2; exit 1; }
      case $value in
        *.c) rule "$value" "$cc" "${game_flags[@]}" -c ;;
        *) rule "$value" "$cxx" -std=gnu++17 "${game_flags[@]}" -c ;;
      esac
    done < <(vcxproj_release "$src/src/$project")
    rc=$(dirname "$src/src/$project")/hsp3.rc
  done
  for s in "${ours[@]}"; do
    case $s in
      *.S) rule "$s" "$cc" -c ;;
      *) rule "$s" "$cxx" -std=gnu++17 "${flags[@]}" -I"$hsp3" -c ;;	# ours, with the runtime's headers
    esac
  done
  # A GUI runtime's resources: its icon and the manifest for common controls 6.
  if [ "$rt_kind" = gui ]; then
    echo "$objdir/hsp3res.o: $rc"
    printf '\tcd %s && %s hsp3.rc -O coff -o %s\n' "$(dirname "$rc")" "$windres" "$objdir/hsp3res.o"
    objects+=("$objdir/hsp3res.o")
  fi
  echo "all: ${objects[*]}"
} > "$rules"
make -f "$rules" -j"$(nproc)" all || fail "the objects did not compile"
game_libs

# Static: the program needs no MinGW DLL (libgcc, libstdc++, winpthread) beside it.
"$cxx" -static "$subsystem" -o "$out/$program" "${objects[@]}" "${libs[@]}" || fail "$program did not link"
imports=$("$objdump" -p "$out/$program" | sed -n 's/^\s*DLL Name: //p')
echo "imports: ${imports//$'\n'/ }"
if grep -qiE 'libgcc|libstdc|libwinpthread' <<<"$imports"; then
  fail "$program needs a MinGW DLL"
fi

# HGIMG4 loads its shaders and font from res/ in the current folder, as upstream's samples
# keep them: the launcher puts this copy beside the object.
if [ "$source_set" = gp ]; then
  cp -R "$src/sample/hgimg4/res" "$out/res" || fail "no res/ in the host's sample/hgimg4"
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
