#!/usr/bin/env bash
# Where the release preset stages the release tree of this checkout's version: the one rule
# `make`, the runtime suite and the benchmarks take it from (the archive is the same path
# with .zip).
# Usage: release-tree.sh     (prints ROOT/build/release/chronolap-VERSION)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(awk '/^project\(/ { for (i = 1; i < NF; i++) if ($i == "VERSION") print $(i + 1) }' "$root/CMakeLists.txt")
[ -n "$version" ] || { echo "release-tree: no VERSION in the project() of $root/CMakeLists.txt" >&2; exit 1; }
echo "$root/build/release/chronolap-$version"
