#!/usr/bin/env bash
# Shows that check_docs.sh catches what it is for: each row breaks one thing in a copy of the
# checkout's docs and of the staged release, and the check must fail naming the file and
# the missing thing (the first row breaks nothing, and must pass).
# Usage: check_docs_selftest.sh SOURCE_DIR RELEASE_DIR VERSION
set -uo pipefail
src=$1 out=$2 version=$3
here=$(cd "$(dirname "$0")" && pwd)
fail=0
tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT

# WHERE | FILES (of the checkout, or of the release tree) | sed EDIT | what the check must print
# (N: any line number, so that editing the docs does not break the table)
cases=$(cat <<'TABLE'
src  | README.md                                                  | s/nothing-at-all//                   | docs 
src  | README.md                                                  | s,(docs/pacing.md),(docs/pacing2.md), | README.md:N: the link docs/pacing2.md names docs/pacing2.md, which does not exist
src  | docs/runtimes.md                                           | s,^## The rows$,## The lines,         | docs/pacing.md:N: the link runtimes.md#the-rows: docs/runtimes.md has no heading #the-rows
tree | readme.txt hsphelp/chronolap.hs hsphelp/chronotick.hs      | s/\bclawait\b/clwait/g               | readme.txt or hsphelp/*.hs: no text names the keyword clawait
tree | readme.txt hsphelp/chronolap.hs hsphelp/chronotick.hs      | s/DLL call failed/call failed/g      | readme.txt or hsphelp/*.hs: no line names error 38 with HSP's message "DLL call failed"
tree | readme_ja.txt hsphelp/ja/chronolap.hs hsphelp/ja/chronotick.hs | s/chronotick_hsp2\.as/hsp2.as/g | readme_ja.txt or hsphelp/ja/*.hs: no text names the file chronotick_hsp2.as
tree | readme.txt                                                 | s/No DLL:Chronolap64.dll/No DLL:Chronolap65.dll/ | readme.txt: no case of tests/runtimes/cases.txt shows the troubleshooting symptom "NoDLL:Chronolap65.dll
tree | readme_ja.txt                                              | s/ file or directory/ file or folder/ | readme_ja.txt: no case of tests/runtimes/cases.txt shows the troubleshooting symptom "libchronolap.so:cannotopensharedobjectfile:Nosuchfileorfolder
tree | readme.txt                                                 | s/^== Troubleshooting/== Trouble/    | readme.txt: no table under "== Troubleshooting"
tree | readme_ja.txt                                              | s/^\( *-->.*\)\(..\)\r$/\1\r\n\x20\x20\x20\2\r/ | readme_ja.txt: the troubleshooting line "-->
tree | readme.txt                                                 | s/-->DLL call failed\x20/-->DLL call\x20\x20\x20\x20\x20\x20\x20\x20/ | readme.txt: the troubleshooting line "-->DLL call" is not one of HSP's messages whole
tree | readme.txt                                                 | s/Segmentation fault/Segmentation error/ | readme.txt: no case of tests/runtimes/cases.txt shows the troubleshooting symptom "Segmentationerror"
TABLE
)

n=0
while IFS='|' read -r where files edit expect; do
  where=$(echo $where) files=$(echo $files) edit=$(echo $edit) expect=${expect# }
  n=$((n + 1))
  copy="$tmp/$n" && mkdir -p "$copy/src" "$copy/out"
  # The checkout: its docs and generators copied, the rest linked (the link targets).
  for entry in "$src"/* ; do
    case ${entry##*/} in README.md|docs|tools) cp -R "$entry" "$copy/src/" ;; build) ;; *) ln -s "$entry" "$copy/src/" ;; esac
  done
  cp -R "$out/chronolap-$version" "$copy/out/"
  base="$copy/src"; [ "$where" = tree ] && base="$copy/out/chronolap-$version"
  for f in $files; do LC_ALL=C sed -i "$edit" "$base/$f"; done   # bytes: Shift_JIS too
  got=$(bash "$here/check_docs.sh" "$copy/src" "$copy/out" "$version" 2>&1); rc=$?
  if [ $n = 1 ]; then
    [ $rc = 0 ] || { echo "FAIL: row $n: the check fails on an unbroken copy: $got"; fail=1; }
  elif [ $rc = 0 ] || ! awk -v want="$expect" '{ gsub(/:[0-9]+:/, ":N:") } index($0, want) { found = 1 } END { exit !found }' <<< "$got"; then
    echo "FAIL: row $n ($edit in $files): expected a failure naming \"$expect\", got: $got"; fail=1
  fi
done <<< "$cases"
[ $fail = 0 ] && echo "check_docs.sh: $((n - 1)) breaks caught, each named; the unbroken copy passes"
exit $fail
