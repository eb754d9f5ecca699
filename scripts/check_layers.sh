#!/usr/bin/env bash
# Checks that the program's folders depend on each other one way only.
#
# Layers, lowest first; a folder includes only its own headers and those of
# folders to its left, never one on its right or beside it:
#
#   platform ← core ← catalog ← detect ← ui ← report, viewer ← shell ← frame
#
#   platform  the only code that knows POSIX, ncurses and the terminal
#   core      the shared vocabulary: run state, key input, tone, messages,
#             progress meter
#   catalog   record pool, drive table, directory walk, scan mask
#   detect    the sorts and the grouping passes
#   ui        main screen, its windows and status panel, help text, the
#             screen's side of the reports, number and path fitting
#   report    report format, output file dialog
#   viewer    the file viewer
#   shell     command loop and list window
#   frame     run sequence and options
#
# Inside src/platform/ the parts dos/, screen/ and host/ are one layer: the
# backends in host/ draw the video memory of screen/, which uses host/'s
# backend interface, so they are not ordered among themselves.
#
# Outside src/platform/ no program file includes a POSIX or ncurses header.
# Tests beside the code follow the layer of their folder; tests/ may include
# anything. Test support (src/platform/testing/, *test_support.h) is compiled
# into the test binary only: no program file includes it.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank=(
  [platform]=0 [core]=1 [catalog]=2 [detect]=3 [ui]=4
  [report]=5 [viewer]=5 [shell]=6 [frame]=7
)
host_headers='^(unistd|fcntl|dirent|termios|signal|poll|pthread|errno|malloc|langinfo|term|curses|ncurses|ncursesw/[a-z]+)\.h$|^(sys|linux)/'

failures=0
is_test_code() { [[ "$1" == *_test.cc || "$1" == *test_support* || "$1" == src/platform/testing/* ]]; }
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

while IFS= read -r file; do
  folder=${file#src/}
  folder=${folder%%/*}
  if [ -z "${rank[$folder]+set}" ]; then
    fail "$file: folder src/$folder/ has no layer in scripts/check_layers.sh"
    continue
  fi
  while IFS=: read -r line include; do
    if ! is_test_code "$file" && is_test_code "src/$include"; then
      fail "$file:$line: program code includes test support \"$include\""
    fi
    target=${include%%/*}
    if [ "$target" = "$folder" ]; then continue; fi
    if [ -z "${rank[$target]+set}" ]; then
      [ "$target" = "tests" ] && fail "$file:$line: includes test code \"$include\""
      continue
    fi
    if [ "${rank[$target]}" -ge "${rank[$folder]}" ]; then
      fail "$file:$line: $folder/ may not include \"$include\" (not a lower layer)"
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
             sed 's/^\([0-9]*\):[^"]*"\([^"]*\)".*/\1:\2/' || true)

  if [ "$folder" != platform ] && ! is_test_code "$file"; then
    while IFS=: read -r line header; do
      if [[ "$header" =~ $host_headers ]]; then
        fail "$file:$line: <$header> belongs in src/platform/"
      fi
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' "$file" |
               sed 's/^\([0-9]*\):.*<\([^>]*\)>.*/\1:\2/' || true)
  fi
done < <(find src -type f \( -name '*.h' -o -name '*.cc' \) | sort)

if [ "$failures" -ne 0 ]; then
  echo "check_layers: $failures include(s) against the layer order" >&2
  exit 1
fi
echo "check_layers: every include points to a lower layer"
