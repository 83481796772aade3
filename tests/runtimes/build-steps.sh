# The steps every builder shares, sourced by them: the row's build words checked and read,
# the inputs listed for CMake, the tools it needs, fail() and the patched source. A builder is
# called as
#   build-BUILDER.sh NAME ARCHIVE OUT_DIR     (build.log is its stdout; see build-runtime.sh)
#   build-BUILDER.sh --inputs NAME            (the files its build of NAME reads, one a line)
# and sets builder (its name) before sourcing this. For a runtime of the table the row is
# read here (rt_*, see runtime-table.sh); CMake asks for the inputs of every row when it
# configures, so a fault of a row's build words is found then.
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
# The compiler, hspcmp, is the first host release's; hspcmp-RELEASE another's.
case $name in
  hspcmp) rt_host=$default_host rt_build= ;;
  hspcmp-*)
    rt_host=${name#hspcmp-} rt_build=
    [[ " $host_releases " == *" $rt_host "* ]] || { echo "build-$builder: no host release $rt_host in tools/host-releases.txt" >&2; exit 2; } ;;
  *)
    runtime_row "$name" || exit 2
    [ "$rt_builder" = "$builder" ] || { echo "build-$builder: $name is built by build-$rt_builder.sh" >&2; exit 2; } ;;
esac

# builder_takes KEY...: the build keys this builder reads; a row with any other is wrong.
builder_takes() {
  local word
  for word in $rt_build; do
    [[ " $* " == *" ${word%%=*} "* ]] || row_error "build-$builder.sh takes no '${word%%=*}=' (it takes: $*)"
    [ "$word" = archive=games ] || [ "${word%%=*}" != archive ] || row_error "$word: the one second archive is archive=games"
  done
}

# row_value KEY: the value of the row's one KEY word.
row_value() {
  local values
  values=$(row_values "$1")
  [ -n "$values" ] || row_error "build-$builder.sh needs one $1= word"
  [ "$(grep -c '' <<<"$values")" = 1 ] || row_error "more than one $1= word"
  echo "$values"
}

# row_files ARRAY KEY: the files the row's KEY words name, each checked to be there: a patch
# NAME is patches/NAME.patch, any other a path under tests/runtimes.
row_files() {
  local -n files=$1
  local value path
  files=()
  for value in $(row_values "$2"); do
    path=$steps_dir/$value
    [ "$2" = patch ] && path=$steps_dir/patches/$value.patch
    [ -f "$path" ] || row_error "$2=$value: there is no $(shown "$path")"
    files+=("$path")
  done
}

# row_defines ARRAY: the row's define words as compiler flags.
row_defines() {
  local -n flags=$1
  local symbol
  flags=()
  for symbol in $(row_values define); do flags+=("-D$symbol"); done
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

# games_archive: the host's second archive, the game runtimes' sources (HSP3Dish for
# Windows, HGIMG4), which sits beside the first; a row takes it with archive=games.
games_archive() {
  echo "${1%-src.tar.xz}-games.tar.xz"
}

# prepare_source DEST PATCH...: a fresh copy of the archive with these patches applied,
# unpacked over the second archive's sources if the row asks for them.
prepare_source() {
  local dest=$1 with=() second; shift
  case $(row_values archive) in
    '') ;;
    games)
      second=$(games_archive "$archive")
      [ -f "$second" ] || fail "no $second (the game runtimes' sources, beside $(basename "$archive"))"
      with=(--with "$second") ;;
  esac
  bash "$steps_dir/prepare-source.sh" "$archive" "$dest" "${with[@]}" "$@" || fail "the source did not prepare"
}
