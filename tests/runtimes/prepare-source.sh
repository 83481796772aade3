#!/usr/bin/env bash
# Unpacks a fresh copy of the HSP host's source and applies our patches to it, so that
# every runtime builds from the archive plus exactly the changes listed for it. The game
# runtimes' sources are a second archive, unpacked over the first (no file is in both).
# Usage: prepare-source.sh ARCHIVE DEST [--with SECOND_ARCHIVE] [PATCH...]
#   (DEST becomes the openhsp/ folder)
set -euo pipefail
archive=$1 dest=$2; shift 2
rm -rf "$dest"
mkdir -p "$dest"
tar -xJf "$archive" -C "$dest" --strip-components=1
if [ "${1:-}" = --with ]; then
  tar -xJf "$2" -C "$dest" --strip-components=1
  shift 2
fi
for p in "$@"; do
  if ! patch -d "$dest" -p1 --forward --batch --quiet < "$p"; then
    echo "prepare-source: $p does not apply to $archive" >&2
    exit 1
  fi
done
