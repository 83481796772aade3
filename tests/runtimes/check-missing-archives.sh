#!/usr/bin/env bash
# A host archive the rows build from that is not there stops CMake when it configures, not
# the build later: the message names each missing archive, the tool that makes them and the
# host's repository, and no archive that is there. The archives are given by a folder of
# links to the real ones, some left out.
# Usage: check-missing-archives.sh ARCHIVE_DIR
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
archives=$1
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
fail=0 checked=0
src37=openhsp-456fd2c-src.tar.xz games37=openhsp-456fd2c-games.tar.xz src36=openhsp-b3f5abe-src.tar.xz

# present (the archives the folder has) | missing (those the message must name)
while IFS='|' read -r present missing; do
  [ -n "$missing" ] || continue
  checked=$((checked + 1))
  dir=$tmp/$checked
  mkdir -p "$dir/host"
  for a in $present; do ln -s "$archives/$a" "$dir/host/$a"; done
  if cmake -S "$root" -B "$dir/build" -DCHRONO_BUILD=runtimes -DHSP_ARCHIVE="$dir/host/$src37" > "$dir/said" 2>&1; then
    echo "FAIL: configure went on without$missing"; fail=1; continue
  fi
  said=$(tr -s ' \n' ' ' < "$dir/said")
  for a in $missing; do
    [[ $said == *"$dir/host/$a"* ]] || { echo "FAIL: without$missing, the message does not name $a: $said"; fail=1; }
  done
  for a in $present; do
    [[ $said != *"$dir/host/$a "* ]] || { echo "FAIL: the message names $a, which is there: $said"; fail=1; }
  done
  for want in tools/host-archives.sh https://github.com/onitama/OpenHSP; do
    [[ $said == *"$want"* ]] || { echo "FAIL: without$missing, the message does not name $want: $said"; fail=1; }
  done
done <<TABLE
|$src37 $games37 $src36
$src37| $games37 $src36
$src37 $games37| $src36
$src37 $src36| $games37
TABLE
[ $fail = 0 ] && echo "ok: $checked configures stopped, each naming what is missing"
exit $fail
