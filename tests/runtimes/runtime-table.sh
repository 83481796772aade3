# The runtime table's reader (runtimes.txt, whose header says what each column means), sourced
# by the builders, the compile step, the launcher, the case table and the pacing benchmark, so
# that each takes a runtime's facts from its one row, checked. Run as a command it checks the
# whole table and lists its rows, for CMake:  bash runtime-table.sh --rows
suite_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_root=$(cd "$suite_dir/../.." && pwd)
# RUNTIME_TABLE names another table, for the test of the table's own checks.
runtime_table=${RUNTIME_TABLE:-$suite_dir/runtimes.txt}

# What each column may hold; a runtime's features are its name and these columns' words, its
# host release, and the name of HSP's own header it starts with (below).
platforms="windows linux"
kinds="console gui"
windows_arches="i686 x86_64"
linux_arches="x86_64 arm64 armhf"
string_kinds="sjis utf8"
feature_words="$platforms $kinds $windows_arches $linux_arches $string_kinds"
# The host releases a row may build from (host=RELEASE; the first without one), each also a
# feature: its rows' by the release's number (3.7, 3.6).
host_releases=$(awk '!/^[ \t]*(#|$)/ { printf "%s%s", sep, $1; sep = " " }' "$repo_root/tools/host-releases.txt")
default_host=${host_releases%% *}
feature_words+=" $host_releases"
# HSP's own headers a row may start its users' scripts with (the compiler's common folder
# has them); any other header is a stand-in of ours in tests/runtimes/. A header is a
# feature too, by its name without .as: hsp3dish (HSP3Dish for Windows), hgimg4 (HGIMG4).
host_headers="hsp3dish.as hgimg4.as"
for header in $host_headers; do feature_words+=" ${header%.as}"; done
unset header
# Not names: the features, the word a case uses for every runtime, and the build tree's own
# folders beside the runtimes' (hspcmp-RELEASE: another release's compiler).
reserved_names="$feature_words all hspcmp logs rows"

# A path as the messages show it: from the checkout's top.
shown() { echo "${1#"$repo_root"/}"; }

# The rows, "LINE WORD..." with single spaces, comments and blank lines left out.
table_rows() {
  awk '!/^[ \t]*(#|$)/ { $1 = $1; print NR, $0 }' "$runtime_table"
}

# runtime_row_problems WORD...: what is wrong with one row, a line for each fault.
runtime_row_problems() {
  local name=$1 builder=${2:-} platform=${3:-} kind=${4:-} arch=${5:-} strings=${6:-} header=${7:-} program=${8:-}
  local arches word
  if [ $# -lt 8 ]; then
    echo "has $# words: a row is name, builder, platform, kind, arch, strings, header, program and the build words"
    return
  fi
  [[ $name =~ ^[a-z0-9][a-z0-9_.-]*$ ]] || echo "the name '$name' is not lower-case letters, digits, ., - and _"
  [[ " $reserved_names " != *" $name "* && $name != hspcmp-* ]] || echo "'$name' cannot be a name: it is a feature or a folder of the build tree"
  [ "$builder" != hspcmp ] && [ -f "$suite_dir/build-$builder.sh" ] || echo "no builder build-$builder.sh"
  [[ " $platforms " == *" $platform "* ]] || echo "the platform '$platform' is not one of: $platforms"
  [[ " $kinds " == *" $kind "* ]] || echo "the kind '$kind' is not one of: $kinds"
  arches=$windows_arches; [ "$platform" = linux ] && arches=$linux_arches
  [[ " $arches " == *" $arch "* ]] || echo "the arch '$arch' is not one of $platform's: $arches"
  [[ " $string_kinds " == *" $strings "* ]] || echo "the strings '$strings' are not one of: $string_kinds"
  [ "$header" = - ] || [ -f "$suite_dir/$header" ] || [[ " $host_headers " == *" $header "* ]] ||
    echo "no header $(shown "$suite_dir/$header") (nor one of HSP's: $host_headers)"
  [[ $program =~ ^[^/]+$ ]] || echo "the program '$program' is not a file name"
  shift 8
  for word in "$@"; do
    [[ $word =~ ^[a-z-]+=.+$ ]] || echo "the build word '$word' is not KEY=VALUE"
    [[ $word != host=* || " $host_releases " == *" ${word#host=} "* ]] ||
      echo "$word: the host releases are those of tools/host-releases.txt: $host_releases"
  done
  [ "$(printf '%s\n' "$@" | grep -c '^host=')" -le 1 ] || echo "more than one host= word"
}

# row_host BUILD_WORD...: the host release a row's build words name.
row_host() {
  local word host=$default_host
  for word in "$@"; do [[ $word != host=* ]] || host=${word#host=}; done
  echo "$host"
}

# runtime_row NAME: sets rt_line, rt_name, rt_builder, rt_platform, rt_kind, rt_arch,
# rt_strings, rt_header, rt_program (the columns), rt_build (the build words), rt_host (the
# host release it builds from) and rt_emulator (what runs the program: wine, qemu-aarch64,
# qemu-arm, or - natively).
# An unknown name or a faulty row is said on stderr, and the status is 1.
runtime_row() {
  local line problems
  line=$(table_rows | awk -v want="$1" '$2 == want { print; exit }')
  [ -n "$line" ] || { echo "no runtime '$1' in $(shown "$runtime_table")" >&2; return 1; }
  read -r rt_line rt_name rt_builder rt_platform rt_kind rt_arch rt_strings rt_header rt_program rt_build <<<"$line"
  # shellcheck disable=SC2086  # the row's words
  problems=$(runtime_row_problems ${line#* })
  if [ -n "$problems" ]; then
    sed "s|^|$(shown "$runtime_table"):$rt_line: $rt_name: |" <<<"$problems" >&2
    return 1
  fi
  # shellcheck disable=SC2086  # the build words
  rt_host=$(row_host $rt_build)
  case $rt_platform/$rt_arch in
    windows/*) rt_emulator=wine ;;
    linux/arm64) rt_emulator=qemu-aarch64 ;;
    linux/armhf) rt_emulator=qemu-arm ;;
    *) rt_emulator=- ;;
  esac
}

# row_error MESSAGE: a fault of the row read last, said with its line; ends the caller.
row_error() {
  echo "$(shown "$runtime_table"):$rt_line: $rt_name: $*" >&2
  exit 2
}

# row_values KEY: the values of the row's KEY=VALUE words, one a line.
row_values() {
  local word
  for word in $rt_build; do
    [ "${word%%=*}" != "$1" ] || echo "${word#*=}"
  done
}

# runtimes_with FEATURE...: the runtimes that have every one of these features.
runtimes_with() {
  local line name builder platform kind arch strings header program build features want missing
  while read -r line name builder platform kind arch strings header program build; do
    # shellcheck disable=SC2086  # the build words
    features=" $name $platform $kind $arch $strings $(row_host $build) "
    [[ " $host_headers " != *" $header "* ]] || features+="${header%.as} "
    missing=0
    for want in "$@"; do
      [[ $features == *" $want "* ]] || missing=1
    done
    [ $missing = 1 ] || echo "$name"
  done < <(table_rows)
}

# The table checked as a whole: each fault said with its line, each sound row printed as
# "NAME BUILDER WORD..."; the status is 1 if any row is faulty.
runtime_table_rows() {
  local line name words problems faults=0 seen=" "
  while read -r line name words; do
    # shellcheck disable=SC2086  # the row's words
    problems=$(runtime_row_problems $name $words)
    [[ $seen != *" $name "* ]] || problems+=${problems:+$'\n'}"a second row named $name"
    seen+="$name "
    if [ -n "$problems" ]; then
      sed "s|^|$(shown "$runtime_table"):$line: $name: |" <<<"$problems" >&2
      faults=1
    else
      echo "$name $words"
    fi
  done < <(table_rows)
  [ -n "${seen// /}" ] || { echo "$(shown "$runtime_table"): no runtimes" >&2; faults=1; }
  return $faults
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  [ "${1:-}" = --rows ] || { echo "usage: runtime-table.sh --rows" >&2; exit 2; }
  runtime_table_rows
fi
