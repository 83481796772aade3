#!/usr/bin/env bash
# Builds one HSP runtime with its build script, logging to OUT_DIR/build.log. Success
# leaves OUT_DIR/built; a failure is said loudly here and again by every script case
# of that runtime, so the other runtimes still build and run.
# Usage: build-runtime.sh BUILD_SCRIPT RUNTIME ARCHIVE OUT_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$1 runtime=$2 archive=$3 out=$4
mkdir -p "$out"
rm -f "$out/built"
start=$(date +%s)
if [ "$runtime" = hspcmp ]; then
  bash "$here/$script" "$archive" "$out" > "$out/build.log" 2>&1
else
  bash "$here/$script" "$runtime" "$archive" "$out" > "$out/build.log" 2>&1
fi
status=$?
if [ $status -ne 0 ]; then
  echo "build-runtime: the HSP runtime $runtime FAILED to build (status $status); the last lines of $out/build.log:" >&2
  tail -n 25 "$out/build.log" >&2
  exit 0
fi
touch "$out/built"
echo "build-runtime: $runtime built in $(( $(date +%s) - start )) s"
