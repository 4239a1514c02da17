#!/usr/bin/env bash
# What the last build in a build folder cost: the total compile and link time,
# the 20 most expensive targets and the cost per source folder, read from
# ninja's log (one line per output: start and end in milliseconds, the output,
# a hash of its command).
#
#   scripts/build-cost.sh [BUILD_DIR]        (default: build)
#
# Run it after a cold build (empty build folder, empty or disabled compiler
# cache) to see what CI pays; after an incremental build it reports only what
# was rebuilt. Time is the wall time of each command, summed: on a machine with
# as many jobs as cores that is the CPU time of the build. Edges that take no
# time (stamps, phony) and commands with several outputs count once.
set -euo pipefail

build=${1:-build}
log=$build/.ninja_log
if [ ! -f "$log" ]; then
  echo "build-cost: no $log (build first: make build)" >&2
  exit 1
fi

awk -v top=20 '
  function secs(ms) { return sprintf("%.1f", ms / 1000) }
  function mins(ms) { return sprintf("%.1f", ms / 60000) }
  # Which target an output belongs to, and which source folder it came from.
  function classify(out,    t, rest, n, parts, i, dir) {
    target = ""; folder = ""
    if (match(out, /CMakeFiles\/[^\/]+\.dir\//)) {
      t = substr(out, RSTART + 11, RLENGTH - 11 - 5)
      target = t
      # <cmake folder>/CMakeFiles/<target>.dir/<source path>: the source path
      # is relative to the cmake folder, "__" standing for "..".
      dir = substr(out, 1, RSTART - 1)
      rest = substr(out, RSTART + RLENGTH)
      n = split(dir rest, parts, "/")
      folder = ""
      for (i = 1; i < n; i++) {
        if (parts[i] == "") continue
        if (parts[i] == "__") { sub(/\/?[^\/]*$/, "", folder); continue }
        folder = folder (folder == "" ? "" : "/") parts[i]
      }
      # Batches of sources compiled as one (cmake/KoUnity.cmake) live under
      # <build>/unity/<source folder>/.
      sub(/^unity\//, "", folder)
      if (folder == "") folder = "."
      kind = "compile"
    } else if (out ~ /\.pb\.(cc|h)$/) {
      target = "(protoc)"; folder = "(protoc)"; kind = "generate"
    } else {
      target = out
      sub(/^.*\//, "", target)
      if (target ~ /^lib.*\.a$/) target = substr(target, 4, length(target) - 5)
      folder = "(link)"
      kind = "link"
    }
  }
  !/^#/ {
    start = $1; end = $2; out = $4; hash = $5
    key = start " " end " " hash
    if (key in seen) next
    seen[key] = 1
    ms = end - start
    if (ms <= 0) next
    if (out ~ /\.stamp$|^build\.ninja$|\.cmake$/) next
    classify(out)
    total += ms
    bytarget[target] += ms
    byfolder[folder] += ms
    bykind[kind] += ms
    edges++
  }
  END {
    printf "total: %s CPU-minutes over %d commands (compile %s, link %s, generate %s)\n", \
      mins(total), edges, mins(bykind["compile"]), mins(bykind["link"]), mins(bykind["generate"])
    printf "\ntop %d targets (seconds):\n", top
    cmd = "sort -k1,1nr | head -n " top
    for (t in bytarget) printf "%10s  %s\n", secs(bytarget[t]), t | cmd
    close(cmd)
    print "\nper folder (seconds):"
    cmd = "sort -k1,1nr"
    for (f in byfolder) printf "%10s  %s\n", secs(byfolder[f]), f | cmd
    close(cmd)
  }
' "$log"
