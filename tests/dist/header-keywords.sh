# The keywords a header declares, read as the help and docs checks both read them, so that
# they agree on the kit's list. Sourced by check_help.sh and check_docs.sh.
# header_keywords HEADER: one a line, "NAME value" for a #cmd in the bare value range
# ($400 and up), "NAME" for every other.
header_keywords() {
  tr -d '\r' < "$1" | sed 's/;.*$//' | awk '
    $1 == "#cmd" { code = $3; sub(/^\$/, "", code); v = 0
      for (i = 1; i <= length(code); i++) v = v * 16 + index("0123456789abcdef", tolower(substr(code, i, 1))) - 1
      print $2 (v >= 1024 ? " value" : ""); next }
    $1 == "#module" { inmodule = 1; next }
    $1 == "#global" { inmodule = 0; next }
    # a module'"'"'s own #func that is not global (clawait'"'"'s sleep) is no keyword
    $1 == "#func" || $1 == "#cfunc" { if ($2 == "global") print $3; else if (!inmodule) print $2; next }
    $1 == "#deffunc" || $1 == "#defcfunc" { if ($2 != "local") print $2 }' | sort -u
}
