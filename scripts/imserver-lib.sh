# shellcheck shell=bash
# Sourced by the scripts that run the loopback IM server as a program (the
# demo, the demo client's login timing, the server's load check). Not run on
# its own.
#
#   ko_require_programs NAME PROGRAM...   exits 1 naming the first program missing
#   ko_start_imserver NAME [ARG...]       makes $WORK (removed at exit), starts
#                                         ko-imserver ($SERVER) with the sample
#                                         accounts and ARGs, its commands read
#                                         from a pipe kept open on fd 3; sets
#                                         SERVER_PID and PORT, or exits 1
#
# The caller sets ROOT (the checkout) and SERVER before starting the server.

ko_require_programs() {
  local name=$1 program
  shift
  for program in "$@"; do
    if [ ! -x "$program" ]; then
      echo "$name: $program is missing; build it first" >&2
      exit 1
    fi
  done
}

ko_stop_imserver() {
  exec 3>&- 2>/dev/null || true
  if [ -n "${SERVER_PID:-}" ] && kill -0 "$SERVER_PID" 2>/dev/null; then
    kill -TERM "$SERVER_PID" 2>/dev/null || true
    wait "$SERVER_PID" 2>/dev/null || true
  fi
  rm -rf "$WORK"
}

ko_start_imserver() {
  local name=$1
  shift
  WORK=$(mktemp -d "${TMPDIR:-/tmp}/ko-$name.XXXXXX")
  SERVER_PID=""
  trap ko_stop_imserver EXIT
  mkfifo "$WORK/server.in"
  "$SERVER" --config "$ROOT/tools/imserver/sample-accounts.json" --out "$WORK/settings" "$@" \
    <"$WORK/server.in" >"$WORK/server.out" 2>"$WORK/server.err" &
  SERVER_PID=$!
  exec 3>"$WORK/server.in"
  PORT=""
  local _
  for _ in $(seq 1 100); do
    PORT=$(head -n 1 "$WORK/server.out" 2>/dev/null | awk '{print $1}')
    [ -n "$PORT" ] && break
    kill -0 "$SERVER_PID" 2>/dev/null || break
    sleep 0.1
  done
  if [ -z "$PORT" ]; then
    echo "$name: ko-imserver did not start:" >&2
    cat "$WORK/server.err" >&2
    exit 1
  fi
}
