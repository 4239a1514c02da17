#!/usr/bin/env bash
# `make run`: starts the client against the bundled loopback IM server. Until
# the session and the loopback server exist, it says what is there so far.
set -euo pipefail
BUILD=${1:-build}
echo "ZantoKo demo: the IM core's socket link, login path and the ko-imserver program are not built yet."
echo "What exists so far: the platform layer, the IM core's groundwork and transport (frames, handshake,"
echo "connection racing), the protocol schema and the business framework. Run 'make test' to exercise them."
if [ -x "$BUILD/tools/kocore-logcat/kocore-logcat" ]; then
  echo "Tool: $BUILD/tools/kocore-logcat/kocore-logcat <kocore_*.log>  (decrypts a core log file)"
fi
if [ -x "$BUILD/tools/ko-logcat/ko-logcat" ]; then
  echo "Tool: $BUILD/tools/ko-logcat/ko-logcat <logtrace.log>  (prints an application log file)"
fi
