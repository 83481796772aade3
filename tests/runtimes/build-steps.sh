# The steps every runtime build script shares, sourced by them: the tools it needs, a
# fresh log, fail() that ends the build with the log's last lines, the patched source.
# The caller sets builder (its name), runtime, archive and out first.

need_tools() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null || { echo "$builder: $tool is not installed" >&2; exit 1; }
  done
}

# begin_build LOG OUTPUT...: the outputs of an earlier build go, the log starts empty.
begin_build() {
  log=$1; shift
  mkdir -p "$out"
  rm -f "$out/built" "$@"
  : > "$log"
  started=$(date +%s)
}

fail() {
  echo "$builder: $runtime: $*; the last lines of $log:" >&2
  tail -30 "$log" >&2
  exit 1
}

# prepare_source DEST PATCH...: a fresh copy of the archive with these patches applied.
prepare_source() {
  local dest=$1; shift
  bash "$(dirname "${BASH_SOURCE[0]}")/prepare-source.sh" "$archive" "$dest" "$@" >>"$log" 2>&1 ||
    fail "the source did not prepare"
}

finish_build() {
  echo "$builder: $runtime built in $(($(date +%s) - started)) s: $1" | tee -a "$log"
}
