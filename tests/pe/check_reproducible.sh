#!/usr/bin/env bash
# Builds the named DLL targets again in a fresh folder and compares them byte for byte
# with the ones of the main build: no timestamp or path may leak into the file.
# Usage: check_reproducible.sh SOURCE_DIR BUILD_DIR TOOLCHAIN FILE_SUFFIX TARGET...
set -euo pipefail
src=$1 build=$2 toolchain=$3 suffix=$4; shift 4
again="$build/reproducible-check"
rm -rf "$again"
cmake -S "$src" -B "$again" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCHRONO_BUILD=windows -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$again" --target "$@" >/dev/null
status=0
for t in "$@"; do
  if cmp "$build/bin/$t$suffix.dll" "$again/bin/$t$suffix.dll"; then echo "$t$suffix.dll: identical"; else status=1; fi
done
rm -rf "$again"
exit $status
