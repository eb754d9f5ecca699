#!/usr/bin/env bash
# Builds everything and runs every test. With --sanitize, builds and runs the
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
run_tests() {
  local dir=$1; shift
  cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
  ninja -C "$dir"
  ctest --test-dir "$dir" --output-on-failure -j "$(nproc)"
}
run_tests "$top/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "${1:-}" = "--sanitize" ]; then
  run_tests "$top/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DVDX_SANITIZE=ON
fi
