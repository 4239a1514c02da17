#!/usr/bin/env bash
# `make run`: starts the client against the bundled loopback IM server. Until
# the session and the loopback server exist, it says what is there so far.
set -euo pipefail
BUILD=${1:-build}
echo "ZantoKo demo: the IM core's session and login automata are not built yet, so there is no client to run."
echo "What exists so far: the platform layer, the IM core's groundwork, transport and socket link (frames,"
echo "handshake, heartbeat, connection racing), the loopback IM server, the protocol schema and the business"
echo "framework. Run 'make test' to exercise them."
if [ -x "$BUILD/tools/imserver/ko-imserver" ]; then
  echo "Server: $BUILD/tools/imserver/ko-imserver --config tools/imserver/sample-accounts.json --out /tmp/ko-client"
  echo "        (prints its port; a client run with ZANTOKO_DEPLOYMENT_FILE=/tmp/ko-client/deployment.json trusts it)"
fi
if [ -x "$BUILD/tools/kocore-logcat/kocore-logcat" ]; then
  echo "Tool: $BUILD/tools/kocore-logcat/kocore-logcat <kocore_*.log>  (decrypts a core log file)"
fi
if [ -x "$BUILD/tools/ko-logcat/ko-logcat" ]; then
  echo "Tool: $BUILD/tools/ko-logcat/ko-logcat <logtrace.log>  (prints an application log file)"
fi
