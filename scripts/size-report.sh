#!/usr/bin/env bash
# Size report: warnings only, the exit status is always 0. `make test` prints
# it before the tests run; `make size-report` prints it alone.
#
#   scripts/size-report.sh [ROOT]
#
# Over core/, platform/, Biz/ and tools/ (tracked files, generated code left
# out) it lists
#   - every header (.h) over 300 lines and every source (.cpp) over 1,000,
#   - every function over 80 lines. A function's length is counted by
#     universal-ctags: from the line that names it to the line of its closing
#     brace, both included (so a long parameter list counts too). Lambdas count
#     toward the function that holds them. Without universal-ctags this part
#     is skipped with a note.
# Over core/src, core/include and platform/ it also lists every header whose
# top comment (the `//` lines the file opens with) has no line starting with
# "Thread affinity:". The limits are the style guide's: a file or function
# past them is split by responsibility.
set -uo pipefail

root="${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}"
cd "$root" || exit 0

readonly kHeaderLines=300
readonly kSourceLines=1000
readonly kFunctionLines=80

list_files() {
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -- "$@"
  else
    find "${@%%/*}" -type f 2>/dev/null
  fi
}

# Tracked C++ files of the given folders that exist, generated code left out.
cpp_files() {
  local pathspecs=()
  local dir
  for dir in "$@"; do
    pathspecs+=("$dir/*.h" "$dir/*.cpp")
  done
  list_files "${pathspecs[@]}" | grep -E '\.(h|cpp)$' | grep -vE '\.pb\.(h|cc)$|(^|/)generated/' |
    while IFS= read -r f; do [ -f "$f" ] && printf '%s\n' "$f"; done | LC_ALL=C sort -u
}

mapfile -t files < <(cpp_files core platform Biz tools)

echo "size-report: headers over $kHeaderLines lines, sources over $kSourceLines lines"
found=0
for f in "${files[@]}"; do
  lines=$(wc -l <"$f")
  case "$f" in
    *.h) limit=$kHeaderLines ;;
    *) limit=$kSourceLines ;;
  esac
  if [ "$lines" -gt "$limit" ]; then
    printf '  %6d  %s\n' "$lines" "$f"
    found=1
  fi
done
[ "$found" = 1 ] || echo "  (none)"

echo "size-report: functions over $kFunctionLines lines"
if ctags --version 2>/dev/null | grep -q 'Universal Ctags'; then
  # Fields: name, file, pattern, kind, line:N, scope, ..., end:N.
  printf '%s\n' "${files[@]}" |
    ctags -L - -f - --languages=C++ --language-force=C++ --kinds-C++=f --fields=+ne --extras=-F 2>/dev/null |
    awk -F'\t' -v limit="$kFunctionLines" '
      $1 ~ /^__anon/ { next }
      {
        line = 0; end = 0; scope = ""
        for (i = 4; i <= NF; i++) {
          if ($i ~ /^line:/) line = substr($i, 6)
          else if ($i ~ /^end:/) end = substr($i, 5)
          else if ($i ~ /^(class|struct|namespace):/) { scope = $i; sub(/^[a-z]+:/, "", scope) }
        }
        if (line == 0 || end == 0) next
        length_ = end - line + 1
        if (length_ > limit) {
          name = $1
          if (scope != "") {
            n = split(scope, parts, "::")
            if (parts[n] !~ /^__anon/) name = parts[n] "::" $1
          }
          printf "  %6d  %s:%d %s\n", length_, $2, line, name
        }
      }' | LC_ALL=C sort -k2,2 -k1,1nr | awk 'BEGIN { n = 0 } { print; n++ } END { if (n == 0) print "  (none)" }'
else
  echo "  (skipped: universal-ctags is not installed; scripts/install-deps.sh installs it)"
fi

echo "size-report: core and platform headers whose top comment lacks a \"Thread affinity:\" line"
found=0
while IFS= read -r f; do
  case "$f" in *.h) ;; *) continue ;; esac
  if ! awk '
      /^[[:space:]]*$/ && !seen { next }
      /^[[:space:]]*\/\// { seen = 1; if ($0 ~ /^[[:space:]]*\/\/[[:space:]]*Thread affinity:/) { ok = 1; exit } next }
      { exit }
      END { exit ok ? 0 : 1 }' "$f"; then
    printf '  %s\n' "$f"
    found=1
  fi
done < <(cpp_files core/src core/include platform)
[ "$found" = 1 ] || echo "  (none)"
exit 0
