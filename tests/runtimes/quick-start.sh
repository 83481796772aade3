#!/usr/bin/env bash
# Prints the script a readme's quick start gives, as a user pastes it, so that a case runs
# what the readme says and not a copy of it. In the readme the script is the first block of
# lines indented five spaces that starts with #include; the next such block is the lines
# that take the first line's place on the 64-bit Windows runtime. Any language's readme,
# in any encoding: only the ASCII indent and #include are read.
# Usage: quick-start.sh README [64]   (64: with the 64-bit runtime's #include lines)
set -euo pipefail
[ $# -ge 1 ] && [ -f "$1" ] || { echo "usage: quick-start.sh README [64]" >&2; exit 2; }
LC_ALL=C awk -v wide="${2:-}" '
  { sub(/\r$/, "") }
  /^     / && (inblock || substr($0, 6) ~ /^#include/) {
    if (!inblock) { inblock = 1; blocks++ }
    if (blocks <= 2) line[blocks, ++count[blocks]] = substr($0, 6)
    next
  }
  { inblock = 0 }
  END {
    if (blocks < 1) { print "quick-start: no script (lines indented five spaces from an #include)" > "/dev/stderr"; exit 1 }
    if (wide == 64 && blocks < 2) { print "quick-start: no 64-bit #include lines after the script" > "/dev/stderr"; exit 1 }
    for (k = 1; k <= count[1]; k++) {
      if (k == 1 && wide == 64) { for (j = 1; j <= count[2]; j++) print line[2, j]; continue }
      print line[1, k]
    }
  }' "$1"
