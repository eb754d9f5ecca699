#!/usr/bin/env bash
# Builds vdx and starts it on the current directory (drive C:). Arguments are
# passed on, e.g.: scripts/run.sh /m=alias
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
# Its own build folder: scripts/test.sh builds build/ with another build type.
cmake -S "$top" -B "$top/build-release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$top/build-release" vdx >/dev/null
exec "$top/build-release/vdx" "$@"
