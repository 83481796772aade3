#!/usr/bin/env bash
# Checks that tools/host-archives.sh makes, from a clone laid out unlike the archives, the
# same files as the host's archives the suite builds from, the same bytes on a second run,
# and that it refuses a clone whose commit lacks a file, naming it.
# Usage: check-host-archives.sh ARCHIVE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$here/../../tools/host-archives.sh
archives=$1
commit=456fd2c
fail=0
bad() { echo "FAIL: $*"; fail=1; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

# A clone of the pinned commit, its files under folders of another name, with one file of
# its own; the pinned commit named by a tag, as no made-up history can have its hash.
repo=$tmp/repo
mkdir -p "$repo"
for part in src games docs; do
  mkdir -p "$tmp/want/$part" "$repo/tree-$part"
  tar -xJf "$archives/openhsp-$commit-$part.tar.xz" -C "$tmp/want/$part" || { bad "cannot unpack the $part archive"; exit 1; }
  cp -R "$tmp/want/$part/openhsp/." "$repo/tree-$part/"
done
echo "not in any archive" > "$repo/EXTRA.txt"
git -C "$repo" init -q && git -C "$repo" add -A &&
  git -C "$repo" -c user.name=t -c user.email=t@t -c core.autocrlf=false commit -q -m host &&
  git -C "$repo" tag "$commit" || { bad "cannot make the test clone"; exit 1; }

bash "$tool" "$repo" "$tmp/out1" 2>"$tmp/log1" || bad "the tool failed on a full clone: $(cat "$tmp/log1")"
bash "$tool" "$repo" "$tmp/out2" 2>/dev/null
for part in src games docs; do
  name=openhsp-$commit-$part.tar.xz
  mkdir -p "$tmp/got/$part"
  tar -xJf "$tmp/out1/$name" -C "$tmp/got/$part" 2>/dev/null || { bad "$name was not written"; continue; }
  diff -r "$tmp/want/$part" "$tmp/got/$part" > "$tmp/diff" || bad "$name differs from the host's: $(head -3 "$tmp/diff")"
  cmp -s "$tmp/out1/$name" "$tmp/out2/$name" || bad "$name is not the same bytes on a second run"
done

# A file changed in the clone is a file the pinned commit lacks.
echo changed >> "$repo/tree-src/makefile"
git -C "$repo" -c user.name=t -c user.email=t@t commit -q -am change && git -C "$repo" tag -f "$commit" >/dev/null
if bash "$tool" "$repo" "$tmp/out3" 2>"$tmp/log3"; then
  bad "the tool took a clone whose makefile differs"
else
  grep -q '^  makefile$' "$tmp/log3" || bad "the refusal does not name the makefile: $(cat "$tmp/log3")"
fi
[ "$fail" -eq 0 ] && echo "ok: the three archives made from a clone match the host's"
exit "$fail"
