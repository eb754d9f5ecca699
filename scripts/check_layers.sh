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
# Inside src/platform/ the folders are layers too, lowest first:
#
#   host ← scan ← dos ← screen ← testing ← platform.h
#
#   host      the host: backends (terminal, headless), BIOS, key map, the
#             display the backends draw, code page, memory, process, speaker,
#             ticks, host files; the only ncurses code
#   scan      the scan engine: listing and its cache, read-ahead workers,
#             short-name registry, block stores; no DOS calls
#   dos       the DOS services: drives, paths, find first/next, files,
#             streams, errors
#   screen    video memory access, window kit, console, host path row
#   testing   test support (test backend, host-file faults, test trees)
#   platform.h  the one header the program includes
#
# A folder's internal headers (*_internal.h, backend.h, dos_state.h) are its
# own: no other folder includes them, test support excepted (it implements
# a backend).
#
# Outside src/platform/ no program file includes a POSIX or ncurses header,
# and inside it only host/ includes ncurses.
# Tests beside the code follow the layer of their folder, and may include
# test support; tests/ may include anything. Test support
# (src/platform/testing/, *test_support.h) is compiled into the test binary
# only: no program file includes it.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A rank=(
  [platform]=0 [core]=1 [catalog]=2 [detect]=3 [ui]=4
  [report]=5 [viewer]=5 [shell]=6 [frame]=7
)
# Inside src/platform/: "top" stands for the files at its top (platform.h).
declare -A platform_rank=(
  [host]=0 [scan]=1 [dos]=2 [screen]=3 [testing]=4 [top]=5
)
internal_headers='(_internal|/backend|/dos_state)\.h$'
curses_headers='^(term|curses|ncurses|ncursesw/[a-z]+)\.h$'
host_headers='^(unistd|fcntl|dirent|termios|signal|poll|pthread|errno|malloc|langinfo|term|curses|ncurses|ncursesw/[a-z]+)\.h$|^(sys|linux)/'

failures=0
is_test_code() { [[ "$1" == *_test.cc || "$1" == *test_support* || "$1" == src/platform/testing/* ]]; }
# The folder inside src/platform/ of a path below src/ ("top" for the files
# at its top).
platform_part() {
  local rest=${1#platform/}
  if [[ "$rest" == */* ]]; then echo "${rest%%/*}"; else echo top; fi
}
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

# An include from one file of src/platform/ of another: lower or the same
# folder, and no other folder's internal header.
check_platform_include() {
  local file=$1 line=$2 include=$3
  local from to
  from=$(platform_part "${file#src/}")
  to=$(platform_part "$include")
  if [ -z "${platform_rank[$from]+set}" ]; then
    fail "$file: folder src/platform/$from/ has no layer in scripts/check_layers.sh"
    return
  fi
  if [ -z "${platform_rank[$to]+set}" ]; then
    fail "$file:$line: \"$include\" is in a folder with no layer in scripts/check_layers.sh"
    return
  fi
  [ "$from" = "$to" ] && return
  [ "$from" = testing ] && return
  if [[ "$include" =~ $internal_headers ]]; then
    fail "$file:$line: \"$include\" is internal to platform/$to/"
  fi
  if is_test_code "$file" && [ "$to" = testing ]; then return; fi
  if [ "${platform_rank[$to]}" -ge "${platform_rank[$from]}" ]; then
    fail "$file:$line: platform/$from/ may not include \"$include\" (not a lower layer)"
  fi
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
    if [ "$target" = platform ] && [ "$folder" = platform ]; then
      check_platform_include "$file" "$line" "$include"
      continue
    fi
    if [ "$target" = platform ] && [[ "$include" =~ $internal_headers ]]; then
      fail "$file:$line: \"$include\" is internal to the platform"
    fi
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

  while IFS=: read -r line header; do
    if [ "$folder" != platform ] && ! is_test_code "$file" && [[ "$header" =~ $host_headers ]]; then
      fail "$file:$line: <$header> belongs in src/platform/"
    elif [[ "$header" =~ $curses_headers ]] && [[ "$file" != src/platform/host/* ]]; then
      fail "$file:$line: <$header> belongs in src/platform/host/"
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*<' "$file" |
             sed 's/^\([0-9]*\):.*<\([^>]*\)>.*/\1:\2/' || true)
done < <(find src -type f \( -name '*.h' -o -name '*.cc' \) | sort)

if [ "$failures" -ne 0 ]; then
  echo "check_layers: $failures include(s) against the layer order" >&2
  exit 1
fi
echo "check_layers: every include points to a lower layer"
