#!/usr/bin/env bash
# Layout check: lists every tracked C++ source and header whose layout differs
# from what the repository's .clang-format gives, and exits non-zero when there
# is one. `make format` (this script with --fix) rewrites them in place.
#
#   scripts/check-format.sh [--fix] [ROOT]
#
# ROOT is the checkout (default: the one holding this script). The files are
# `git ls-files '*.cpp' '*.h'` (every .cpp and .h below ROOT when it is not a
# git checkout), without generated code (*.pb.h, *.pb.cc, any folder named
# generated) and without the fuzzers' seed inputs (fuzz/corpus). The layout is
# clang-format 14's (Debian's `clang-format`); another version lays some
# constructs out differently, so the check refuses to run with one.
set -euo pipefail

fix=0
if [ "${1:-}" = "--fix" ]; then
  fix=1
  shift
fi
root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root"

fmt=""
for candidate in clang-format-14 clang-format; do
  if command -v "$candidate" >/dev/null 2>&1; then
    fmt="$candidate"
    break
  fi
done
if [ -z "$fmt" ]; then
  echo "check-format: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
  exit 2
fi
version="$("$fmt" --version)"
case "$version" in
  *"version 14."*) ;;
  *)
    echo "check-format: $fmt is not version 14 ($version); its layout would differ" >&2
    exit 2
    ;;
esac

list_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z -- '*.cpp' '*.h'
  else
    find . -path './build*' -prune -o -type f \( -name '*.cpp' -o -name '*.h' \) -printf '%P\0'
  fi
}

# Drops generated code, seed inputs and files deleted from the work tree.
keep_files() {
  while IFS= read -r -d '' f; do
    case "$f" in
      *.pb.h | *.pb.cc | generated/* | */generated/* | fuzz/corpus/* | fuzz/*/corpus/*) continue ;;
    esac
    [ -f "$f" ] && printf '%s\0' "$f"
  done
}

jobs="$(nproc 2>/dev/null || echo 2)"

if [ "$fix" = 1 ]; then
  list_files | keep_files | xargs -0 -r -P "$jobs" -n 16 "$fmt" -i --style=file
  exit 0
fi

# clang-format's dry run names each differing line as
# "FILE:LINE:COL: error: code should be clang-formatted"; one error a file is
# enough to name it. Each batch writes into a file of its own (parallel
# writers on one pipe could interleave their lines). Any other error (an
# unreadable file, a broken .clang-format) is shown and fails the check too.
out="$(mktemp -d)"
trap 'rm -rf "$out"' EXIT
list_files | keep_files |
  xargs -0 -r -P "$jobs" -n 32 sh -c \
    '"$0" --dry-run -Werror --ferror-limit=1 --style=file "$@" >"$(mktemp "'"$out"'/batch.XXXXXX")" 2>&1 || true' "$fmt"
report="$(cat "$out"/batch.* 2>/dev/null || true)"
other="$(printf '%s\n' "$report" | grep -E '(^|: )error' | grep -v 'clang-format-violations' | sort -u | head -n 20 || true)"
if [ -n "$other" ]; then
  printf 'check-format: clang-format failed:\n%s\n' "$other" >&2
  exit 2
fi
differing="$(printf '%s\n' "$report" | grep 'clang-format-violations' |
  sed -E 's/:[0-9]+:[0-9]+: error: .*$//' | LC_ALL=C sort -u || true)"

if [ -n "$differing" ]; then
  count="$(printf '%s\n' "$differing" | wc -l)"
  echo "check-format: $count file(s) differ from the .clang-format layout (\`make format\` rewrites them):"
  printf '%s\n' "$differing" | sed 's/^/  /'
  exit 1
fi
echo "check-format: every file follows the .clang-format layout"
