#!/usr/bin/env bash
# Makes the HSP host's source archives that `make test` builds the real runtimes from, out of
# any clone of the host's repository: each file is found at the pinned commit by its content
# (tools/host-archives.txt lists every file's git blob), so the clone's own layout does not matter.
# Usage: host-archives.sh CLONE [OUT_DIR]      (OUT_DIR: ../shared/hsp-host beside this tree)
#        host-archives.sh --manifest DIR       (prints the list from the archives already in DIR)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
COMMIT=456fd2c
PARTS=(src games docs)
manifest=$here/host-archives.txt
say() { printf 'host-archives: %s\n' "$*" >&2; }
archive_name() { echo "openhsp-$COMMIT-$1.tar.xz"; }

# The list: "PART MODE BLOB PATH" for every file of each archive, PATH under openhsp/.
if [ "${1:-}" = --manifest ]; then
  [ $# -eq 2 ] || { say "usage: host-archives.sh --manifest DIR"; exit 2; }
  tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
  for part in "${PARTS[@]}"; do
    mkdir -p "$tmp/$part"
    tar -xJf "$2/$(archive_name "$part")" -C "$tmp/$part"
    (cd "$tmp/$part/openhsp" && find . -type f | sed 's|^\./||' | LC_ALL=C sort | while IFS= read -r path; do
      mode=644; [ -x "$path" ] && mode=755
      printf '%s %s %s %s\n' "$part" "$mode" "$(git hash-object --no-filters -- "$path")" "$path"
    done)
  done
  exit 0
fi

[ $# -ge 1 ] && [ $# -le 2 ] || { say "usage: host-archives.sh CLONE [OUT_DIR]"; exit 2; }
clone=$1 out=${2:-$here/../../shared/hsp-host}
git -C "$clone" rev-parse --verify -q "$COMMIT^{commit}" >/dev/null ||
  { say "$clone has no commit $COMMIT: fetch the host's history into it first"; exit 1; }
mkdir -p "$out"
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

# Every blob of the commit, by content; a file the list names must be one of them.
git -C "$clone" ls-tree -r "$COMMIT" | awk '$2 == "blob" {print $3}' | LC_ALL=C sort -u > "$tmp/blobs"
missing=$(awk '{print $3, $4}' "$manifest" | LC_ALL=C sort | LC_ALL=C join -v1 - "$tmp/blobs" | awk '{print $2}')
if [ -n "$missing" ]; then
  say "$(grep -c '' <<<"$missing") files are not at $COMMIT with the content the list gives, e.g.:"
  head -5 <<<"$missing" | sed 's/^/  /' >&2
  exit 1
fi

for part in "${PARTS[@]}"; do
  root=$tmp/$part/openhsp
  while read -r p mode blob path; do
    [ "$p" = "$part" ] || continue
    mkdir -p "$root/$(dirname "$path")"
    git -C "$clone" cat-file blob "$blob" > "$root/$path"
    chmod "$mode" "$root/$path"
  done < "$manifest"
  # The same bytes on every run: sorted names, one owner, the commit's date.
  date=$(git -C "$clone" log -1 --format=%cI "$COMMIT")
  tar -C "$tmp/$part" --sort=name --owner=0 --group=0 --numeric-owner --mtime="$date" \
    -cf - openhsp | xz > "$out/$(archive_name "$part")"
  say "wrote $out/$(archive_name "$part") ($(grep -c "^$part " "$manifest") files)"
done
