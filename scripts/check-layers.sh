#!/usr/bin/env bash
# Fails when an #include crosses the layering (docs/ARCHITECTURE.md):
#
#   platform <- core <- Biz <- UI; Qt only in UI/qt, UI/app and the Qt side's
#   tests and benchmarks (tests/uiqt, bench/ui); tools/ and tests/ (with fuzz/
#   and bench/) above all, tools below tests;
#   inside core/src, each folder includes only itself and the folders below it
#   (the order in CORE_ORDER); core/include, the boundary, includes only itself
#   and platform.
#
#   scripts/check-layers.sh [CHECKOUT]     (default: the checkout holding this script)
#
# A quoted include is placed by its first path component ("platform/...",
# "Biz/...", a folder of core/src, ...); a bare name by where the file is found:
# beside the includer, in core/include, in tools/testpeer or tools/imserver,
# in tests/core. Prints one line per crossing and exits 1 if there is any.
set -euo pipefail

top=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$top"

CORE_ORDER="util records relay transport wire IMProtocol/protoc IMProtocol/xmpp IMProtocol/send IMProtocol/receive IMProtocol/convert IMNetManager netdetect LoginManager dispatcher session"

files=$(find platform core Biz UI tools tests fuzz bench -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \) \
          -not -path '*/corpus/*' 2>/dev/null | sort || true)

status=0
# shellcheck disable=SC2086
awk -v order="$CORE_ORDER" -v top="$top" '
  function exists(path,    line, ok) {
    if (path in known) return known[path]
    ok = ((getline line < path) >= 0); close(path)
    known[path] = ok
    return ok
  }
  function dirname(path) { sub(/\/[^\/]*$/, "", path); return path }
  # Layer of a file of the checkout: 0 platform, 1 core, 2 Biz, 3 UI, 4 tools, 5 tests.
  function layerOf(path) {
    if (path ~ /^platform\//) return 0
    if (path ~ /^core\//) return 1
    if (path ~ /^Biz\//) return 2
    if (path ~ /^UI\//) return 3
    if (path ~ /^tools\//) return 4
    return 5
  }
  # Rank of a core/src folder in the core order, or -1.
  function coreRank(folder,    best, bestLength, f) {
    best = -1; bestLength = 0
    for (f in rank)
      if ((folder == f || index(folder, f "/") == 1) && length(f) > bestLength) { best = rank[f]; bestLength = length(f) }
    return best
  }
  function coreFolderOf(path,    rest) {
    rest = path; sub(/^core\/src\//, "", rest)
    return dirname(rest)
  }
  function report(msg) { print FILENAME ":" FNR ": " msg; bad = 1 }
  BEGIN {
    n = split(order, parts, " ")
    for (i = 1; i <= n; i++) rank[parts[i]] = i
    layerName[0] = "platform"; layerName[1] = "core"; layerName[2] = "Biz"; layerName[3] = "UI"
    layerName[4] = "tools"; layerName[5] = "tests"
  }
  /^[ \t]*#[ \t]*include[ \t]*</ {
    if (match($0, /<Q[A-Za-z]*[>\/]/) && FILENAME !~ /^(UI\/(qt|app)|tests\/uiqt|bench\/ui)\//)
      report("Qt outside the Qt side (UI/qt, UI/app, tests/uiqt, bench/ui): " $0)
    next
  }
  /^[ \t]*#[ \t]*include[ \t]*"/ {
    inc = $0; sub(/^[^"]*"/, "", inc); sub(/".*$/, "", inc)
    from = layerOf(FILENAME)
    first = inc; sub(/\/.*$/, "", first)
    to = -1; target = ""
    if (inc !~ /\//) {
      if (exists(dirname(FILENAME) "/" inc)) next                 # beside the includer
      if (exists("core/include/" inc)) { to = 1; target = "core/include/" inc }
      else if (exists("tools/testpeer/" inc) || exists("tools/imserver/" inc)) to = 4
      else if (exists("tests/core/" inc) || exists("tests/support/" inc)) to = 5
      else next                                                    # generated (ztim.pb.h) or a system header
    } else if (exists(dirname(FILENAME) "/" inc)) {
      next
    } else if (first == "platform") to = 0
    else if (first == "Biz") to = 2
    else if (first == "UI") to = 3
    else if (first == "tools") to = 4
    else if (first == "tests" || first == "support" || first == "fuzz" || first == "bench") to = 5
    else if (first == "core" && exists("tests/" inc)) to = 5
    else if (exists("core/src/" inc)) { to = 1; target = "core/src/" inc }
    else if (exists("tools/imserver/" inc)) to = 4
    else next
    if (to > from) { report(layerName[from] " includes " layerName[to] ": " inc); next }
    # Inside the core: the boundary stands alone, and src/ folders look down only.
    if (from == 1 && to == 1) {
      if (FILENAME ~ /^core\/include\// && target ~ /^core\/src\//) { report("core/include includes core/src: " inc); next }
      if (FILENAME ~ /^core\/src\// && target ~ /^core\/src\//) {
        a = coreRank(coreFolderOf(FILENAME)); b = coreRank(coreFolderOf(target))
        if (a < 0) { report("core/src folder missing from the core order: " coreFolderOf(FILENAME)); next }
        if (b > a) report("core " coreFolderOf(FILENAME) " includes the higher " coreFolderOf(target) ": " inc)
      }
    }
  }
  END { exit bad }
' $files || status=1

if [ "$status" -ne 0 ]; then
  echo "check-layers: includes cross the layering (see docs/ARCHITECTURE.md, Layers)" >&2
fi
exit "$status"
