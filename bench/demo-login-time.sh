#!/usr/bin/env bash
# Process start to logged in for the demo client: starts ko-imserver once,
# then runs ko-democlient RUNS times against it and times each run from the
# moment the program starts until it prints its first line after the login
# ("post logid ..."). Prints every time and the median, in milliseconds, and
# beside it the same measurement of /bin/echo: what starting any program costs
# on this machine. Times come from the shell's own clock, so no timing command
# is started inside a measurement.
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
# shellcheck source=scripts/imserver-lib.sh
. "$ROOT/scripts/imserver-lib.sh"
ko_require_programs demo-login-time "$SERVER" "$CLIENT"
ko_start_imserver demo-login-time

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR + 1) / 2)]}'; }

BASE=()
for run in $(seq 1 "$RUNS"); do
  START=${EPOCHREALTIME//[!0-9]/}
  while IFS= read -r line; do
    [ ${#BASE[@]} -lt "$run" ] && BASE+=($((10#${EPOCHREALTIME//[!0-9]/} - 10#$START)))
  done < <(/bin/echo started)
done

TIMES=()
for run in $(seq 1 "$RUNS"); do
  export ZANTOKO_DATA_ROOT="$WORK/data-$run"
  START=${EPOCHREALTIME//[!0-9]/}
  ELAPSED=""
  while IFS= read -r line; do
    if [ -z "$ELAPSED" ] && [[ "$line" == "post logid"* ]]; then
      ELAPSED=$((10#${EPOCHREALTIME//[!0-9]/} - 10#$START))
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
MEDIAN=$(median "${TIMES[@]}")
BASELINE=$(median "${BASE[@]}")
printf 'median of %d: %d.%03d ms from process start to logged in\n' "$RUNS" $((MEDIAN / 1000)) $((MEDIAN % 1000))
printf 'median of %d: %d.%03d ms from process start to first line for /bin/echo\n' "$RUNS" \
  $((BASELINE / 1000)) $((BASELINE % 1000))
