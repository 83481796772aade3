#!/usr/bin/env bash
# The suite's fixtures, each a test CTest runs before the cases that need it: the release
# staged, the compiler built, a runtime built. When one fails, its cases are not run, so a
# missing or failed build is reported once, by what it is, and not as every case's fault.
# Usage: fixture.sh staged RELEASE_DIR
#        fixture.sh built NAME BUILD_DIR     (NAME: a runtime of the table, or hspcmp)
set -uo pipefail

staged() {
  local release=$1 missing=() want
  [ -d "$release" ] || { echo "FAIL: no staged release at $release: \`make release\` stages it"; exit 1; }
  for want in common/chronolap.as sample Chronolap.dll Chronolap64.dll linux/x86_64/libchronolap.so; do
    [ -e "$release/$want" ] || missing+=("$want")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "FAIL: the release at $release lacks ${missing[*]}: \`make release\` stages it again"
    exit 1
  fi
  echo "ok: the release staged at $release"
}

built() {
  local name=$1 dir=$2/$1
  if [ -f "$dir/built" ]; then
    echo "ok: $name $(tail -n 1 "$dir/build.log")"
  elif [ -f "$dir/build.log" ]; then
    # The builder's own last word, then the first errors it met (a compiler's, make's, a patch's).
    echo "FAIL: $name did not build: $(grep -E '^build-[a-z0-9-]+: ' "$dir/build.log" | tail -n 1)"
    grep -E '(^|[ :])(error|Error)[: ]|\*\*\*|^prepare-source: ' "$dir/build.log" | awk '!seen[$0]++' | head -n 8 | sed 's/^/  /'
    echo "see $dir/build.log"
    exit 1
  else
    echo "FAIL: $name has not been built in $2: \`cmake --build $2 --target runtime-$name\` builds it"
    exit 1
  fi
}

case ${1:-}/$# in
  staged/2) staged "$2" ;;
  built/3) built "$2" "$3" ;;
  *) echo "usage: fixture.sh staged RELEASE_DIR | built NAME BUILD_DIR" >&2; exit 2 ;;
esac
