# Shared by scripts/run and scripts/test: the source root, the build folder and the configure step.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
jobs=${KORVANE_JOBS:-$(nproc 2>/dev/null || echo 2)}

# ccache hits across build folders and clones of the same tree
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true

configure_and_build() { # build-dir build-type [targets...]
  local dir=$1 type=$2
  shift 2
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$type" >/dev/null
  cmake --build "$dir" --parallel "$jobs" "$@"
}
