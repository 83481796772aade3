# The runtime table's reader (runtimes.txt), sourced by the builders, the compile step,
# the launcher, the case runner and the pacing benchmark, so that each reads a runtime's
# facts from its one row. Also the one place the Wine prefix's path is set.
runtime_table=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/runtimes.txt
wine_prefix=$(realpath -m "$(dirname "${BASH_SOURCE[0]}")/../../build/wineprefix")

# runtime_row NAME: sets rt_name, rt_builder, ... rt_program (the table's columns) and
# rt_build (the rest of the row, the builder's arguments); fails for an unknown name.
runtime_row() {
  local line
  line=$(awk -v want="$1" '!/^#/ && $1 == want { print; exit }' "$runtime_table")
  [ -n "$line" ] || return 1
  read -r rt_name rt_builder rt_target rt_kind rt_arch rt_emulator rt_strings rt_header rt_program rt_build <<<"$line"
}

# runtime_build_values KEY: the values of KEY=VALUE in rt_build, one a line.
runtime_build_values() {
  local word
  for word in $rt_build; do
    [ "${word%%=*}" = "$1" ] && echo "${word#*=}"
  done
  return 0
}

# The runtimes of one group, or the word itself when it names a runtime. The groups come
# from the columns: console, gui, windows and linux (the console runtimes of each system,
# as the rows have long meant), windows-gui, 64 (hsp3_64: the 64-bit Windows runtimes)
# and utf8 (the UTF-8 runtimes).
runtime_group() {
  awk -v group="$1" '
    !/^#/ && NF {
      windows = ($3 == "_hspwin")
      if (group == $1 ||
          (group == "console" && $4 == "console") || (group == "gui" && $4 == "gui") ||
          (group == "windows" && windows && $4 == "console") ||
          (group == "linux" && !windows && $4 == "console") ||
          (group == "windows-gui" && windows && $4 == "gui") ||
          (group == "64" && windows && $5 == "x86_64") || (group == "utf8" && $7 == "utf8"))
        print $1
    }' "$runtime_table"
}
