#!/usr/bin/env bash
# `make run`: starts the client against the bundled loopback IM server. Until
# the session and the loopback server exist, it says what is there so far.
set -euo pipefail
BUILD=${1:-build}
echo "ZantoKo demo: the IM core's login path and the loopback IM server are not built yet."
echo "What exists so far: the platform layer and the IM core's groundwork (records, strings,"
echo "ciphers, logging, configuration, packet header). Run 'make test' to exercise them."
if [ -x "$BUILD/tools/kocore-logcat" ]; then
  echo "Tool available: $BUILD/tools/kocore-logcat <kocore_*.log>  (decrypts a core log file)"
fi
