#!/usr/bin/env bash
# The loopback server's load check (figures, not a pass/fail test):
#   1. CLIENTS demo clients (default 1000) started at once, each logging in,
#      posting a request and logging out within its time-out;
#   2. IDLE connections (default 2000) held open, first silent, then past S1:
#      the server's resident memory with them;
#   3. CYCLES connect/S1/S2/close cycles (default 5000): the server's resident
#      memory before and after.
# Usage: imserver-load.sh [BUILD]   (default: build)
# KO_LOAD_SERVER and KO_LOAD_CLIENT name other server and client programs
# (an older build, to compare); the load driver is always BUILD's.
set -euo pipefail
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/../../.." && pwd)
SERVER=${KO_LOAD_SERVER:-$BUILD/tools/imserver/ko-imserver}
CLIENT=${KO_LOAD_CLIENT:-$BUILD/tools/ko-democlient/ko-democlient}
DRIVER=$BUILD/tools/imserver/ko-imserver-load
CLIENTS=${CLIENTS:-1000}
IDLE=${IDLE:-2000}
CYCLES=${CYCLES:-5000}
# shellcheck source=scripts/imserver-lib.sh
. "$ROOT/scripts/imserver-lib.sh"
ko_require_programs imserver-load "$SERVER" "$CLIENT" "$DRIVER"
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

rss_kb() { awk '/^VmRSS:/ {print $2}' "/proc/$SERVER_PID/status"; }
mb() { awk -v kb="$1" 'BEGIN {printf "%.1f MB", kb / 1024}'; }

# shellcheck disable=SC2086 # KO_LOAD_SERVER_ARGS is a list of options
ko_start_imserver imserver-load ${KO_LOAD_SERVER_ARGS:-}
echo "server: $SERVER on port $PORT, pid $SERVER_PID, RSS at start $(mb "$(rss_kb)")"

sleep "${KO_LOAD_WARMUP:-0}"  # time for the server to get its keys ready

# 1. Demo clients at once. The password goes through a file where the client
# takes one.
printf 'secret\n' >"$WORK/password"
if "$CLIENT" --help 2>&1 | grep -q -- --password-file; then
  PASSWORD=(--password-file "$WORK/password")
else
  PASSWORD=(--password secret)
fi
mkdir -p "$WORK/clients"
START=$(date +%s.%N)
for i in $(seq 1 "$CLIENTS"); do
  ZANTOKO_DATA_ROOT="$WORK/clients/$i" "$CLIENT" --server "127.0.0.1:$PORT" --account alice "${PASSWORD[@]}" \
    --settings "$WORK/settings/deployment.json" --timeout 30 --no-push \
    >"$WORK/clients/$i.out" 2>&1 </dev/null &
done
FAILED=0
for pid in $(jobs -p); do
  [ "$pid" = "$SERVER_PID" ] && continue
  wait "$pid" || FAILED=$((FAILED + 1))
done
END=$(date +%s.%N)
LOGGED=$(grep -l "state LS_LOGGEDIN code 200" "$WORK"/clients/*.out | wc -l)
echo "clients: $CLIENTS started at once, $LOGGED logged in, $FAILED failed," \
  "$(awk -v a="$START" -v b="$END" 'BEGIN {printf "%.1f s", b - a}') for all; server RSS $(mb "$(rss_kb)")"
if [ "$FAILED" -gt 0 ]; then
  echo "first failures:"
  grep -L "ko-democlient.*status 0\|state LS_UNLOGIN" "$WORK"/clients/*.out | head -3 | xargs -r tail -n 3
fi
[ -n "${KO_LOAD_KEEP:-}" ] && cp -r "$WORK/clients" "$KO_LOAD_KEEP"
rm -rf "$WORK/clients"

# 2. Idle connections, silent and past S1.
for mode in silent s1; do
  BEFORE=$(rss_kb)
  mkfifo "$WORK/hold.in"
  FLAG=()
  [ "$mode" = s1 ] && FLAG=(--s1)
  "$DRIVER" --port "$PORT" idle "$IDLE" "${FLAG[@]}" <"$WORK/hold.in" >"$WORK/hold.out" &
  DRIVER_PID=$!
  exec 4>"$WORK/hold.in"
  for _ in $(seq 1 600); do
    grep -q holding "$WORK/hold.out" 2>/dev/null && break
    kill -0 "$DRIVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  sleep 0.5  # the server takes in the last ones
  HELD=$(rss_kb)
  echo "idle ($mode): $(cat "$WORK/hold.out") connections; server RSS $(mb "$BEFORE") before," \
    "$(mb "$HELD") with them: $(mb $((HELD - BEFORE))) for $IDLE"
  exec 4>&-
  wait "$DRIVER_PID" || echo "idle ($mode): the driver failed"
  rm -f "$WORK/hold.in"
done

# 3. Connect/close cycles: a warm-up, then the measured run.
"$DRIVER" --port "$PORT" cycles 1000 >/dev/null
sleep 0.5
BEFORE=$(rss_kb)
START=$(date +%s.%N)
"$DRIVER" --port "$PORT" cycles "$CYCLES" >/dev/null || echo "cycles: the driver failed"
END=$(date +%s.%N)
sleep 0.5
AFTER=$(rss_kb)
echo "cycles: $CYCLES connect/S1/S2/close in" \
  "$(awk -v a="$START" -v b="$END" 'BEGIN {printf "%.1f s", b - a}'); server RSS $(mb "$BEFORE") before," \
  "$(mb "$AFTER") after"
echo "server errors: $(wc -l <"$WORK/server.err") lines"
head -n 3 "$WORK/server.err"
