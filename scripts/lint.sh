#!/usr/bin/env bash
# Style and static checks.
#   scripts/lint.sh            clang-format in check mode on every C++ file
#   scripts/lint.sh --fix      rewrites the files in the house style
#   scripts/lint.sh --tidy     also runs clang-tidy (.clang-tidy) over the
#                              program's sources, using build/test's
#                              compile_commands.json (run scripts/test.sh first)
# clang-format and clang-tidy are those of Debian's clang 14; another version
# may break lines differently.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
fix=0
tidy=0
for arg in "$@"; do
  case "$arg" in
    --fix) fix=1 ;;
    --tidy) tidy=1 ;;
    *) echo "usage: $0 [--fix] [--tidy]" >&2; exit 2 ;;
  esac
done

# The tools come from install-deps.sh, which scripts/test.sh has run already.
if [ "$tidy" -eq 1 ]; then
  command -v run-clang-tidy-14 >/dev/null || TARSEL_WITH_TIDY=1 "$root/scripts/install-deps.sh"
fi
command -v clang-format-14 >/dev/null || "$root/scripts/install-deps.sh"

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "$fix" -eq 1 ]; then
  "$format" -i "${sources[@]}"
else
  "$format" --dry-run --Werror "${sources[@]}"
  echo "clang-format: ${#sources[@]} files in the house style"
fi

if [ "$tidy" -eq 1 ]; then
  tidy_runner=run-clang-tidy-14
  command -v "$tidy_runner" >/dev/null || tidy_runner=run-clang-tidy
  db="$root/build/test"
  [ -f "$db/compile_commands.json" ] || { echo "no $db/compile_commands.json: run scripts/test.sh first" >&2; exit 1; }
  "$tidy_runner" -p "$db" -quiet -j "$(nproc)" "$root/(engine|app|main_window|aux_windows)/[^/]*\\.cpp\$"
fi
