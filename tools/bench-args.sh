# The arguments every benchmark script of tools/ takes first, read once: sourced, it sets
# root, runtimes (RUNTIMES_DIR, default build/runtimes) and release (RELEASE_DIR, default
# the staged release), checks the release is staged and shifts both off the caller's list.
# The caller sets bench_name, which a complaint names.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runtimes=$(realpath "${1:-$root/build/runtimes}")
release=$(realpath -m "${2:-$(bash "$root/tools/release-tree.sh")}")
[ -d "$release/common" ] || { echo "$bench_name: no staged release at $release (make release)" >&2; exit 2; }
shift $(($# < 2 ? $# : 2))
