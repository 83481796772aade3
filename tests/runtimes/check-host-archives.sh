#!/usr/bin/env bash
# Checks that tools/host-archives.sh makes, from one clone laid out unlike the archives that
# has every release's commit, the same files as the host's archives the suite builds from, the
# same bytes on a second run, and that it refuses a clone whose commit lacks a file or that
# lacks a release's commit, naming what is missing.
# Usage: check-host-archives.sh ARCHIVE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
tool=$here/../../tools/host-archives.sh
archives=$1
fail=0
bad() { echo "FAIL: $*"; fail=1; }
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
commit_of() { git -C "$repo" -c user.name=t -c user.email=t@t -c core.autocrlf=false commit -q "$@"; }

# Each release's archives, as "COMMIT7 PART" a line, the last release first: the history
# the clone is given runs from the oldest.
awk '!/^[ \t]*(#|$)/ { print substr($2, 1, 7), $3 }' "$here/../../tools/host-releases.txt" | tac > "$tmp/releases"
[ -s "$tmp/releases" ] || { bad "tools/host-releases.txt names no release"; exit 1; }

# A clone with one commit of each release, their files under folders of another name, with
# one file of its own; each release's commit named by a tag, as no made-up history can have
# its hash.
repo=$tmp/repo
mkdir -p "$repo" && git -C "$repo" init -q
made=()
while read -r commit list; do
  git -C "$repo" rm -rq --ignore-unmatch . && rm -rf "${repo:?}"/*
  for part in $(awk '!seen[$1]++ { print $1 }' "$here/../../tools/$list"); do
    mkdir -p "$tmp/want/$commit-$part" "$repo/tree-$part"
    tar -xJf "$archives/openhsp-$commit-$part.tar.xz" -C "$tmp/want/$commit-$part" ||
      { bad "cannot unpack openhsp-$commit-$part.tar.xz"; exit 1; }
    cp -R "$tmp/want/$commit-$part/openhsp/." "$repo/tree-$part/"
    made+=("$commit-$part")
  done
  echo "not in any archive" > "$repo/EXTRA.txt"
  git -C "$repo" add -A && commit_of -m "host $commit" && git -C "$repo" tag "$commit" ||
    { bad "cannot make the test clone"; exit 1; }
done < "$tmp/releases"

bash "$tool" "$repo" "$tmp/out1" 2>"$tmp/log1" || bad "the tool failed on a full clone: $(cat "$tmp/log1")"
bash "$tool" "$repo" "$tmp/out2" 2>/dev/null
for archive in "${made[@]}"; do
  name=openhsp-$archive.tar.xz
  mkdir -p "$tmp/got/$archive"
  tar -xJf "$tmp/out1/$name" -C "$tmp/got/$archive" 2>/dev/null || { bad "$name was not written"; continue; }
  diff -r "$tmp/want/$archive" "$tmp/got/$archive" > "$tmp/diff" || bad "$name differs from the host's: $(head -3 "$tmp/diff")"
  cmp -s "$tmp/out1/$name" "$tmp/out2/$name" || bad "$name is not the same bytes on a second run"
done

# A file changed in the clone is a file the newest release's commit lacks.
newest=$(tail -n 1 "$tmp/releases" | awk '{ print $1 }')
echo changed >> "$repo/tree-src/makefile"
commit_of -am change && git -C "$repo" tag -f "$newest" >/dev/null
if bash "$tool" "$repo" "$tmp/out3" 2>"$tmp/log3"; then
  bad "the tool took a clone whose makefile differs"
else
  grep -q "^  makefile$" "$tmp/log3" || bad "the refusal does not name the makefile: $(cat "$tmp/log3")"
fi

# A clone without the oldest release's commit is refused by that commit.
oldest=$(head -n 1 "$tmp/releases" | awk '{ print $1 }')
git -C "$repo" tag -d "$oldest" >/dev/null
if [ "$oldest" != "$newest" ]; then
  if bash "$tool" "$repo" "$tmp/out4" 2>"$tmp/log4"; then
    bad "the tool took a clone without $oldest"
  else
    grep -q "no commit $oldest" "$tmp/log4" || bad "the refusal does not name $oldest: $(cat "$tmp/log4")"
  fi
fi
[ "$fail" -eq 0 ] && echo "ok: the ${#made[@]} archives made from one clone match the host's"
exit "$fail"
