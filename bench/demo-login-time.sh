#!/usr/bin/env bash
# Process start to logged in for the demo client: starts ko-imserver once,
# then runs ko-democlient RUNS times against it and times each run from the
# moment the program starts until it prints its first line after the login
# ("post logid ..."). Prints every time and the median, in milliseconds.
#
#   bash bench/demo-login-time.sh [BUILD] [RUNS]
#
# BUILD defaults to build-bench (make bench configures it; build the two
# programs with: cmake --build build-bench --target ko-imserver ko-democlient).
# The server makes its own per-connection key during the handshake unless it
# keeps one ready, and that time counts here too.
set -euo pipefail
BUILD=${1:-build-bench}
RUNS=${2:-11}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SERVER="$BUILD/tools/imserver/ko-imserver"
CLIENT="$BUILD/tools/ko-democlient/ko-democlient"
for program in "$SERVER" "$CLIENT"; do
  if [ ! -x "$program" ]; then
    echo "demo-login-time: $program is missing; build it first" >&2
    exit 1
  fi
done

WORK=$(mktemp -d "${TMPDIR:-/tmp}/ko-login-time.XXXXXX")
SERVER_PID=""
cleanup() {
  exec 3>&- 2>/dev/null || true
  if [ -n "$SERVER_PID" ] && kill -0 "$SERVER_PID" 2>/dev/null; then
    kill -TERM "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT

mkfifo "$WORK/server.in"
"$SERVER" --config "$ROOT/tools/imserver/sample-accounts.json" --out "$WORK/settings" \
  <"$WORK/server.in" >"$WORK/server.out" 2>"$WORK/server.err" &
SERVER_PID=$!
exec 3>"$WORK/server.in"
PORT=""
for _ in $(seq 1 100); do
  PORT=$(head -n 1 "$WORK/server.out" 2>/dev/null | awk '{print $1}')
  [ -n "$PORT" ] && break
  kill -0 "$SERVER_PID" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$PORT" ]; then
  echo "demo-login-time: ko-imserver did not start:" >&2
  cat "$WORK/server.err" >&2
  exit 1
fi

TIMES=()
for run in $(seq 1 "$RUNS"); do
  export ZANTOKO_DATA_ROOT="$WORK/data-$run"
  START=$(date +%s%N)
  ELAPSED=""
  while IFS= read -r line; do
    if [ -z "$ELAPSED" ] && [[ "$line" == "post logid"* ]]; then
      ELAPSED=$((($(date +%s%N) - START) / 1000))
    fi
  done < <("$CLIENT" --server "127.0.0.1:$PORT" --account alice --password secret \
    --settings "$WORK/settings/deployment.json" --timeout 15 --no-push 2>/dev/null)
  if [ -z "$ELAPSED" ]; then
    echo "run $run: the client did not log in" >&2
    exit 1
  fi
  TIMES+=("$ELAPSED")
  printf 'run %d: %d.%03d ms\n' "$run" $((ELAPSED / 1000)) $((ELAPSED % 1000))
done
MEDIAN=$(printf '%s\n' "${TIMES[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}')
printf 'median of %d: %d.%03d ms from process start to logged in\n' "$RUNS" $((MEDIAN / 1000)) $((MEDIAN % 1000))
