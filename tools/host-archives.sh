#!/usr/bin/env bash
# Makes the HSP host's source archives that `make test` builds the real runtimes from, out of
# any clone of the host's repository (https://github.com/onitama/OpenHSP) that has every commit
# of tools/host-releases.txt: each file is found at its release's commit by its content (the
# release's list gives every file's git blob), so the clone's own layout does not matter.
# Usage: host-archives.sh CLONE [OUT_DIR]      (OUT_DIR: ../shared/hsp-host beside this tree)
#        host-archives.sh --manifest DIR [RELEASE]
#            (prints a release's list from its archives already in DIR; the first release's
#            without RELEASE)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
releases=$here/host-releases.txt
say() { printf 'host-archives: %s\n' "$*" >&2; }

# The releases: "RELEASE COMMIT7 LIST" a line, in the file's order.
release_lines() {
  awk '!/^[ \t]*(#|$)/ { print $1, substr($2, 1, 7), $3 }' "$releases"
}
# The parts an archive set may have: the host's source, the game runtimes' sources, its documents.
PARTS="src games docs"
# parts LIST: the parts a list names, in its order.
parts() { awk '!seen[$1]++ { print $1 }' "$1"; }

if [ "${1:-}" = --manifest ]; then
  [ $# -ge 2 ] && [ $# -le 3 ] || { say "usage: host-archives.sh --manifest DIR [RELEASE]"; exit 2; }
  want=${3:-$(release_lines | awk 'NR == 1 { print $1 }')}
  read -r _ commit list < <(release_lines | awk -v want="$want" '$1 == want') ||
    { say "no release $want in $releases"; exit 2; }
  tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
  found=0
  for part in $PARTS; do
    [ -f "$2/openhsp-$commit-$part.tar.xz" ] || continue
    found=1
    mkdir -p "$tmp/$part"
    tar -xJf "$2/openhsp-$commit-$part.tar.xz" -C "$tmp/$part"
    (cd "$tmp/$part/openhsp" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | while IFS= read -r path; do
      mode=644; [ -x "$path" ] && mode=755
      printf '%s %s %s %s\n' "$part" "$mode" "$(git hash-object --no-filters -- "$path")" "$path"
    done)
  done
  [ $found = 1 ] || { say "no openhsp-$commit-*.tar.xz in $2"; exit 1; }
  exit 0
fi

[ $# -ge 1 ] && [ $# -le 2 ] || { say "usage: host-archives.sh CLONE [OUT_DIR]"; exit 2; }
clone=$1 out=${2:-$here/../../shared/hsp-host}
absent=()
while read -r release commit list; do
  git -C "$clone" rev-parse --verify -q "$commit^{commit}" >/dev/null || absent+=("$commit (HSP $release)")
done < <(release_lines)
if [ ${#absent[@]} -gt 0 ]; then
  say "$clone has no commit ${absent[*]}: fetch the host's history (https://github.com/onitama/OpenHSP) into it first"
  exit 1
fi
mkdir -p "$out"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

# Every release checked before any archive is written: a file its list names must be one of
# the blobs of its commit, by content.
while read -r release commit list; do
  git -C "$clone" ls-tree -r "$commit" | awk '$2 == "blob" {print $3}' | LC_ALL=C sort -u > "$tmp/blobs-$commit"
  missing=$(awk '{print $3, $4}' "$here/$list" | LC_ALL=C sort | LC_ALL=C join -v1 - "$tmp/blobs-$commit" | awk '{print $2}')
  if [ -n "$missing" ]; then
    say "$(grep -c '' <<<"$missing") files are not at $commit (HSP $release) with the content tools/$list gives, e.g.:"
    head -5 <<<"$missing" | sed 's/^/  /' >&2
    exit 1
  fi
done < <(release_lines)

while read -r release commit list; do
  # The same bytes on every run: sorted names, one owner, the commit's date.
  date=$(git -C "$clone" log -1 --format=%cI "$commit")
  for part in $(parts "$here/$list"); do
    root=$tmp/$commit-$part/openhsp
    while read -r p mode blob path; do
      [ "$p" = "$part" ] || continue
      mkdir -p "$root/$(dirname "$path")"
      git -C "$clone" cat-file blob "$blob" > "$root/$path"
      chmod "$mode" "$root/$path"
    done < "$here/$list"
    name=openhsp-$commit-$part.tar.xz
    tar -C "$tmp/$commit-$part" --sort=name --owner=0 --group=0 --numeric-owner --mtime="$date" \
      -cf - openhsp | xz > "$out/$name"
    say "wrote $out/$name (HSP $release, $(grep -c "^$part " "$here/$list") files)"
  done
done < <(release_lines)
