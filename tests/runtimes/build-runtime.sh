#!/usr/bin/env bash
# Builds one HSP runtime (or the compiler) with its builder, which writes everything it
# does to OUT_DIR/build.log; this script alone owns the log, the OUT_DIR/built stamp and
# the timing. A failure is said here and once more by the runtime's fixture test
# (fixture.sh), whose cases then do not run; the other runtimes still build and run.
# Usage: build-runtime.sh BUILDER NAME ARCHIVE OUT_DIR   (runs build-BUILDER.sh NAME ARCHIVE OUT_DIR)
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
[ $# -eq 4 ] || { echo "usage: build-runtime.sh BUILDER NAME ARCHIVE OUT_DIR" >&2; exit 2; }
builder=$1 name=$2 archive=$3 out=$4
mkdir -p "$out"
rm -f "$out/built"
start=$(date +%s)
bash "$here/build-$builder.sh" "$name" "$archive" "$out" > "$out/build.log" 2>&1
status=$?
seconds=$(( $(date +%s) - start ))
if [ $status -ne 0 ]; then
  echo "build-runtime: the HSP runtime $name FAILED to build (status $status, $seconds s); the last lines of $out/build.log:" >&2
  tail -n 25 "$out/build.log" >&2
  exit 0
fi
echo "built in $seconds s" >> "$out/build.log"
touch "$out/built"
echo "build-runtime: $name built in $seconds s"
