# Shared by scripts/run, scripts/test and scripts/sanitize: the source root, the build folder,
# the configure step and the outside services of the tests.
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

# Outside services: every tests/support/services/*.sh is sourced in name order with $T set; each
# starts its service, exports what tests need to find it, and pushes its stop command onto
# `cleanup`. They are stopped in reverse order when the calling script exits.
start_test_services() {
  export T
  T="$(mktemp -d /tmp/korvane-test.XXXXXX)"
  chmod 700 "$T"
  cleanup=()
  trap stop_test_services EXIT
  local service
  for service in "$root"/tests/support/services/*.sh; do
    [ -e "$service" ] || continue
    source "$service"
  done
}

stop_test_services() {
  local i
  for ((i = ${#cleanup[@]} - 1; i >= 0; i--)); do eval "${cleanup[i]}" || true; done
  rm -rf "$T"
}
