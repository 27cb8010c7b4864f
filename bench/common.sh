# Sourced by the benchmark scripts: where things are, a scratch folder removed on exit, and the
# programs they time, built from the build folder (BUILD_DIR, default build/).

here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
# Absolute, since the programs run from scratch folders.
build=$(realpath -m "${BUILD_DIR:-$top/build}")

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if ! grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt" 2>/dev/null; then
  echo "note: $build is not a Release build; the figures will not be representative" >&2
fi

# Builds the given CMake targets quietly.
build_targets() {
  cmake --build "$build" --target "$@" >/dev/null
}

# A scratch project root at $1 holding $2 empty instance files.
empty_instances() {
  mkdir -p "$1/instances"
  local i
  for ((i = 0; i < $2; i++)); do
    : >"$1/instances/bench_$(printf %05d "$i").txt"
  done
}
