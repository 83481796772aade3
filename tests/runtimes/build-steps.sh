# The steps every builder shares, sourced by them: the inputs it lists for CMake, the
# tools it needs, fail() and the patched source. A builder is called as
#   build-BUILDER.sh NAME ARCHIVE OUT_DIR     (build.log is its stdout; see build-runtime.sh)
#   build-BUILDER.sh --inputs NAME            (the files its build of NAME reads, one a line)
# and sets builder (its name) before sourcing this. For a runtime of the table the row is
# read here (rt_* and rt_build, see runtime-table.sh).
steps_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$steps_dir/runtime-table.sh"

if [ "${1:-}" = --inputs ]; then
  listing_inputs=1 name=$2
else
  listing_inputs=0
  [ $# -eq 3 ] || { echo "usage: build-$builder.sh NAME ARCHIVE OUT_DIR | --inputs NAME" >&2; exit 2; }
  name=$1 archive=$(realpath "$2") out=$(realpath -m "$3")
  mkdir -p "$out"
fi
if [ "$name" != hspcmp ]; then
  runtime_row "$name" || { echo "build-$builder: no runtime '$name' in $runtime_table" >&2; exit 2; }
  [ "$rt_builder" = "$builder" ] || { echo "build-$builder: $name is built by build-$rt_builder.sh" >&2; exit 2; }
fi

# The patches the row names, as paths.
row_patches() {
  local p
  for p in $(runtime_build_values patch); do echo "$steps_dir/patches/$p.patch"; done
}

# list_inputs FILE...: with --inputs, prints these and the shared steps and ends the builder.
list_inputs() {
  [ "$listing_inputs" = 1 ] || return 0
  printf '%s\n' "$steps_dir/build-$builder.sh" "$steps_dir/build-steps.sh" "$steps_dir/prepare-source.sh" "$@"
  exit 0
}

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "build-$builder: $tool is not installed" >&2; exit 1; }
  done
}

fail() {
  echo "build-$builder: $name: $*" >&2
  exit 1
}

# prepare_source DEST PATCH...: a fresh copy of the archive with these patches applied.
prepare_source() {
  local dest=$1; shift
  bash "$steps_dir/prepare-source.sh" "$archive" "$dest" "$@" || fail "the source did not prepare"
}
