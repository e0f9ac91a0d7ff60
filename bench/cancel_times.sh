#!/usr/bin/env bash
# bench/cancel_times.sh [BUILD_DIR] [RUNS]: how long a cancel takes, median
# of RUNS (default 7) each, against velloquin-fake-service holding every
# request for a minute (a fresh service for each run):
# - velloquin-cli: SIGTERM or SIGINT 300 ms after "Status: Summarizing..."
#   (the first request is out), to the end of the process;
# - the window (cancel_probe, offscreen platform), 300 ms into a held request
#   and 300 ms into reading the paper with a reader that never answers:
#   Esc to the run stopped ("Status: Cancelled" set) and to that status drawn;
#   closing the window to the run stopped and to the end of the process.
# BUILD_DIR defaults to build-bench at the top of the source tree; it is
# configured with -DVELLOQUIN_BENCH=ON (needs libbenchmark-dev).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
source "$root/scripts/fake-service-url.sh"
build=$(realpath -m "${1:-$root/build-bench}")
runs=${2:-7}
bin=$build/bin
paper=$root/tests/fixtures/sample-paper.pdf
work=$(mktemp -d)
service=
cleanup() {
  if [[ -n "$service" ]]; then kill "$service" 2> /dev/null || true; wait "$service" 2> /dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

cmake -S "$root" -B "$build" -DVELLOQUIN_BENCH=ON -DVELLOQUIN_BUILD_WINDOW=ON > "$work/configure.log"
cmake --build "$build" -j2 --target velloquin-cli velloquin-pdf-text velloquin-fake-service cancel_probe > "$work/build.log"

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<< "$2"; }
now_ns() { date +%s%N; }
ms_between() { awk "BEGIN { printf \"%.1f\", ($2 - $1) / 1e6 }"; }

# Starts a service that holds every request for a minute; sets $url.
start_service() {
  "$bin/velloquin-fake-service" --delay-ms 60000 > "$work/service.log" 2>&1 &
  service=$!
  url=$(fake_service_url "$work/service.log") || { echo "the fake service did not start" >&2; exit 1; }
  printf '[openai]\napi_key = cancel-times\nbase_url = %s\n' "$url" > "$work/config.ini"
}
stop_service() { kill "$service"; wait "$service" 2> /dev/null || true; service=; }

# cli_stop SIGNAL: sets $result to the milliseconds from the signal to the end
# of velloquin-cli. Started with job control on, so that SIGINT is not ignored
# in it as in any background program of a script.
cli_stop() {
  set -m
  "$bin/velloquin-cli" --config "$work/config.ini" --output "$work/essay.txt" "$paper" > /dev/null 2> "$work/cli.err" &
  local pid=$! status=0
  set +m
  until grep -q 'Status: Summarizing' "$work/cli.err"; do sleep 0.01; done
  sleep 0.3
  local t0 t1
  t0=$(now_ns)
  kill "-$1" "$pid"
  wait "$pid" || status=$?
  t1=$(now_ns)
  [[ $status -eq $((128 + $(kill -l "$1"))) ]] || { echo "velloquin-cli ended with $status" >&2; exit 1; }
  result=$(ms_between "$t0" "$t1")
}

# window_esc PHASE: "stopped_ms=.. painted_ms=.." for Esc.
window_esc() { QT_QPA_PLATFORM=offscreen "$bin/cancel_probe" "$url" "$paper" "$work/essay.txt" esc "$1" 2> "$work/probe.err"; }

# window_close PHASE: "stopped_ms=.. exit_ms=.." for closing the window.
window_close() {
  QT_QPA_PLATFORM=offscreen "$bin/cancel_probe" "$url" "$paper" "$work/essay.txt" close "$1" \
    > "$work/probe.out" 2> "$work/probe.err"
  local t1 line
  t1=$(now_ns)
  line=$(cat "$work/probe.out")
  echo "stopped_ms=$(field stopped_ms "$line") exit_ms=$(ms_between "$(field closed_at_ns "$line")" "$t1")"
}

declare -A samples
add() { samples[$1]+="$2"$'\n'; }
for ((i = 0; i < runs; i++)); do
  for signal in TERM INT; do
    start_service
    cli_stop "$signal"
    add "cli SIG$signal, mid-request: signal to exit" "$result"
    stop_service
  done
  for phase in request reading; do
    start_service
    line=$(window_esc "$phase")
    add "window Esc, $phase: to run stopped" "$(field stopped_ms "$line")"
    add "window Esc, $phase: to \"Status: Cancelled\" drawn" "$(field painted_ms "$line")"
    stop_service
    start_service
    line=$(window_close "$phase")
    add "window close, $phase: to run stopped" "$(field stopped_ms "$line")"
    add "window close, $phase: to process exit" "$(field exit_ms "$line")"
    stop_service
  done
done

echo "| measurement (median of $runs) | ms |"
echo "|---|---|"
for key in "${!samples[@]}"; do
  echo "| $key | $(printf '%s' "${samples[$key]}" | median) |"
done | sort
