#!/usr/bin/env bash
# `make fuzz`: runs the libFuzzer binaries of a fuzz build folder, each for
# FUZZ_SECONDS on its seed corpus fuzz/corpus/<Name>/, and prints one line per
# target: executions, coverage (cov = covered edges, ft = features), executions
# per second, the instrumented counters the binary loaded, and CRASH with the
# reproducer's path when the target failed.
#
#   scripts/run-fuzz.sh [build-fuzz]
#
# Settings (environment):
#   FUZZ_SECONDS  seconds per target (default 60)
#   FUZZ_TARGETS  names to run, e.g. "IMPacket Xml2Pb" (the Fuzz suffix may be
#                 given or left off); default every target of the build folder
#   FUZZ_JOBS     targets run side by side (default 1)
#   FUZZ_TIMEOUT  seconds one input may take before it counts as a hang
#                 (default 25)
#   FUZZ_OUT      the scratch folder of this run (default
#                 <build>/fuzz-runs/<date>-<time>); an earlier run's folder
#                 resumes from the inputs that run found
#   FUZZ_ARGS     more libFuzzer flags, added to every run
#
# The seed corpus is only read: new inputs go to <FUZZ_OUT>/<Name>/corpus,
# reproducers of crashes, leaks, hangs and out-of-memory inputs to
# <FUZZ_OUT>/<Name>/artifacts/, libFuzzer's output to <FUZZ_OUT>/<Name>/log.
# A target without a seed folder starts from its empty scratch corpus and the
# report says so. The exit status is 1 when any target crashed, 2 on a usage
# error.
set -euo pipefail

BUILD=${1:-build-fuzz}
ROOT=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_PER_TARGET=${FUZZ_SECONDS:-60}
JOBS=${FUZZ_JOBS:-1}
TIMEOUT=${FUZZ_TIMEOUT:-25}
EXTRA_ARGS=${FUZZ_ARGS:-}

usage_error() {
  echo "run-fuzz: $*" >&2
  exit 2
}
for setting in SECONDS_PER_TARGET JOBS TIMEOUT; do
  value=${!setting}
  if ! [[ "$value" =~ ^[0-9]+$ ]] || [ "$value" -eq 0 ]; then
    usage_error "$setting must be a whole number above zero, not '$value'"
  fi
done

BIN_DIR="$BUILD/fuzz"
if [ ! -d "$BIN_DIR" ]; then
  usage_error "$BIN_DIR is missing; build the fuzz tree first (make fuzz)"
fi

# The targets: every executable *Fuzz of the build folder, or the ones asked for.
targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  for name in $FUZZ_TARGETS; do
    name=${name%Fuzz}
    if [ ! -x "$BIN_DIR/${name}Fuzz" ]; then
      usage_error "no fuzz target '$name' in $BIN_DIR"
    fi
    targets+=("$name")
  done
else
  for bin in "$BIN_DIR"/*Fuzz; do
    if [ -f "$bin" ] && [ -x "$bin" ]; then
      name=$(basename "$bin")
      targets+=("${name%Fuzz}")
    fi
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  usage_error "no fuzz targets in $BIN_DIR"
fi

OUT=${FUZZ_OUT:-$BUILD/fuzz-runs/$(date +%Y%m%d-%H%M%S)}
mkdir -p "$OUT"
OUT=$(cd "$OUT" && pwd)

# One target: its scratch corpus first (libFuzzer writes new inputs to the
# first folder only), then the seed folder, which it only reads.
run_target() {
  local name=$1
  local dir="$OUT/$name"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  local seeds=()
  if [ -d "$ROOT/fuzz/corpus/$name" ]; then
    seeds=("$ROOT/fuzz/corpus/$name")
  fi
  local status=0
  # shellcheck disable=SC2086 # FUZZ_ARGS is a list of flags
  "$BIN_DIR/${name}Fuzz" -max_total_time="$SECONDS_PER_TARGET" -timeout="$TIMEOUT" \
    -print_final_stats=1 -artifact_prefix="$dir/artifacts/" $EXTRA_ARGS \
    "$dir/corpus" "${seeds[@]}" >"$dir/log" 2>&1 || status=$?
  echo "$status" >"$dir/status"
}

# Reads one target's log and prints its report line. Returns 1 when it failed.
report_target() {
  local name=$1
  local dir="$OUT/$name"
  local log="$dir/log" status
  status=$(cat "$dir/status" 2>/dev/null || echo "?")
  local counters runs cov ft execs last seedNote=""
  counters=$(sed -n 's/^INFO: Loaded [0-9]* modules *(\([0-9]*\) inline 8-bit counters).*/\1/p' "$log" | head -n 1)
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  execs=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  # The last status line libFuzzer printed carries the coverage it reached.
  last=$(grep -E '^#[0-9]+[[:space:]]' "$log" | grep -E ' cov: ' | tail -n 1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  if [ -z "$runs" ]; then
    runs=$(sed -n 's/^#\([0-9]*\).*/\1/p' <<<"$last")
  fi
  if [ ! -d "$ROOT/fuzz/corpus/$name" ]; then
    seedNote="  (no seed corpus: started empty)"
  fi
  printf '%-28s runs %10s  cov %6s  ft %7s  exec/s %7s  counters %7s' \
    "$name" "${runs:--}" "${cov:--}" "${ft:--}" "${execs:--}" "${counters:--}"
  if [ "$status" = 0 ]; then
    printf '  ok%s\n' "$seedNote"
    return 0
  fi
  local artifact
  artifact=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
  printf '  CRASH (exit %s) %s%s\n' "$status" "${artifact:-no reproducer written; see $log}" "$seedNote"
  return 1
}

echo "run-fuzz: ${#targets[@]} targets, ${SECONDS_PER_TARGET} s each, ${JOBS} at a time; output in $OUT"
running=0
for name in "${targets[@]}"; do
  if [ "$running" -ge "$JOBS" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_target "$name" &
  running=$((running + 1))
done
wait

failed=0
for name in "${targets[@]}"; do
  report_target "$name" || failed=$((failed + 1))
done
if [ "$failed" -gt 0 ]; then
  echo "run-fuzz: $failed of ${#targets[@]} targets crashed; reproducers are listed above (rerun one: $BIN_DIR/<Name>Fuzz <file>)"
  exit 1
fi
echo "run-fuzz: no crash in ${#targets[@]} targets"
