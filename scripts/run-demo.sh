#!/usr/bin/env bash
# `make run`: starts the loopback IM server (ko-imserver) on a free port with
# the sample accounts, then the desktop client zantoko against the deployment
# file the server wrote; the exit status is the client's. Without a display
# (neither DISPLAY nor WAYLAND_DISPLAY set), or with --console (`make demo`),
# it runs the console demo client instead: log in, post a request and print
# its acknowledgement, receive a notification the server pushes, log out.
#
#   scripts/run-demo.sh [--console] [BUILD]
set -euo pipefail
CONSOLE=0
if [ "${1:-}" = "--console" ]; then
  CONSOLE=1
  shift
fi
BUILD=${1:-build}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SERVER="$BUILD/tools/imserver/ko-imserver"
CLIENT="$BUILD/tools/ko-democlient/ko-democlient"
DESKTOP="$BUILD/UI/app/zantoko"
# shellcheck source=scripts/imserver-lib.sh
. "$ROOT/scripts/imserver-lib.sh"

if [ "$CONSOLE" = 0 ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run-demo: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); running the console demo (make demo) instead"
  CONSOLE=1
fi

if [ "$CONSOLE" = 0 ]; then
  ko_require_programs run-demo "$SERVER" "$DESKTOP"
  ko_start_imserver run-demo
  echo "ko-imserver listening on 127.0.0.1:$PORT (accounts: tools/imserver/sample-accounts.json)"
  echo "starting zantoko; quit it from its menu or close its window"
  STATUS=0
  ZANTOKO_DATA_ROOT="$WORK/data" ZANTOKO_DEPLOYMENT_FILE="$WORK/settings/deployment.json" "$DESKTOP" || STATUS=$?
  echo "zantoko exited with status $STATUS"
  exit "$STATUS"
fi

ko_require_programs run-demo "$SERVER" "$CLIENT"

# The server reads its commands from a pipe this script keeps open (fd 3).
ko_start_imserver run-demo
echo "ko-imserver listening on 127.0.0.1:$PORT (accounts: tools/imserver/sample-accounts.json)"

# The client's data stays in the demo's own folder.
export ZANTOKO_DATA_ROOT="$WORK/data"
: >"$WORK/client.out"  # exists before the loop below reads it
# The password goes through a file only this user can read, never the command line.
(umask 077 && printf '%s\n' secret >"$WORK/password")
"$CLIENT" --server "127.0.0.1:$PORT" --account alice --password-file "$WORK/password" \
  --settings "$WORK/settings/deployment.json" --timeout 15 >"$WORK/client.out" &
CLIENT_PID=$!

# Show the client's lines as they come; push a notification once it waits for one.
PUSHED=0
SHOWN=0
while :; do
  LINES=$(wc -l <"$WORK/client.out")
  if [ "$LINES" -gt "$SHOWN" ]; then
    sed -n "$((SHOWN + 1)),${LINES}p" "$WORK/client.out"
    SHOWN=$LINES
  fi
  if [ "$PUSHED" = 0 ] && grep -q "^waiting for a pushed notification" "$WORK/client.out"; then
    echo 'push msg 1.0 N 0\r\nmethod:new_msg\r\nfrom:bob\r\n\r\n' >&3
    PUSHED=1
  fi
  kill -0 "$CLIENT_PID" 2>/dev/null || break
  sleep 0.05
done
STATUS=0
wait "$CLIENT_PID" || STATUS=$?
LINES=$(wc -l <"$WORK/client.out")
[ "$LINES" -gt "$SHOWN" ] && sed -n "$((SHOWN + 1)),${LINES}p" "$WORK/client.out"
echo "ko-democlient exited with status $STATUS"
exit "$STATUS"
