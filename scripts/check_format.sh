#!/usr/bin/env bash
# Checks that every C++ file under src/ and tests/ is formatted as the
# repository's .clang-format says; lists the files that are not. To mend one:
# clang-format -i FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(find src tests -type f \( -name '*.h' -o -name '*.cc' \) | sort)
clang-format --dry-run -Werror "${files[@]}"
echo "check_format: ${#files[@]} files formatted as .clang-format says"
