#!/usr/bin/env bash
# Builds vdx and starts it on the current directory (drive C:). Arguments are
# passed on, e.g.: scripts/run.sh /m=alias
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/setup.sh"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
ninja -C "$top/build" vdx >/dev/null
exec "$top/build/vdx" "$@"
