#!/usr/bin/env bash
# Runs the link benchmarks (LinkBench.cpp) three times each and prints their
# medians as ratios to the bare sockets measured in the same run:
#   request/response: link round trips/s over bare echo round trips/s (target >= 0.5)
#   1 MiB frames:     link bytes/s over bare stream bytes/s (target >= 0.5)
#   first 1 MiB frame on a fresh link over the tenth (target <= 1; the bare
#   figure beside it is what a fresh TCP connection costs by itself)
#   connect + handshake + login with a key ready, median in ms (target < 8)
#
#   bash bench/link-ratios.sh [BENCH_BINARY]
set -euo pipefail
BIN=${1:-build-bench/bench/ko_bench}
"$BIN" --benchmark_filter='BM_Bare|BM_Link' --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  2>/dev/null | awk '
function value(text,   n, unit) {
  n = text + 0
  unit = substr(text, length(n "") + 1, 1)
  if (unit == "k") n *= 1e3; else if (unit == "M") n *= 1e6; else if (unit == "G") n *= 1e9
  return n
}
/_median/ {
  name = $1; sub(/\/.*/, "", name)
  time[name] = $2; timeUnit[name] = $3
  for (i = 1; i <= NF; ++i) {
    if ($i ~ /^items_per_second=/) { split($i, kv, "="); rate[name] = value(kv[2]) }
    if ($i ~ /^bytes_per_second=/) { split($i, kv, "="); rate[name] = value(kv[2]) }
  }
}
END {
  printf "request/response  link %.0f/s, bare %.0f/s, ratio %.2f\n", rate["BM_LinkRequestResponse"], rate["BM_BareEcho"], rate["BM_LinkRequestResponse"] / rate["BM_BareEcho"]
  printf "1 MiB frames      link %.0f MB/s, bare %.0f MB/s, ratio %.2f\n", rate["BM_LinkMegabyteFrames"] / 1e6, rate["BM_BareStream"] / 1e6, rate["BM_LinkMegabyteFrames"] / rate["BM_BareStream"]
  printf "first/tenth 1 MiB link %s/%s us = %.2f; bare %s/%s us = %.2f\n", time["BM_LinkFirstMegabyteFrame"], time["BM_LinkTenthMegabyteFrame"], time["BM_LinkFirstMegabyteFrame"] / time["BM_LinkTenthMegabyteFrame"], time["BM_BareFirstMegabyte"], time["BM_BareTenthMegabyte"], time["BM_BareFirstMegabyte"] / time["BM_BareTenthMegabyte"]
  printf "connect+handshake+login  %s %s median with a key ready; %s %s on a fresh link\n", time["BM_LinkConnectHandshakeLogin"], timeUnit["BM_LinkConnectHandshakeLogin"], time["BM_LinkFreshConnectHandshakeLogin"], timeUnit["BM_LinkFreshConnectHandshakeLogin"]
}'
