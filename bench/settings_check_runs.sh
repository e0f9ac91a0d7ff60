#!/usr/bin/env bash
# bench/settings_check_runs.sh BIN_DIR RUNS: run inside an X server. Starts
# velloquin-fake-service with every answer held 1 s, then runs
# settings_check_probe RUNS times; one line per run:
#   check_ms=.. paints=.. longest_paint_gap_ms=..
set -euo pipefail
bin=$1
runs=$2
folder=$(mktemp -d)
"$bin/velloquin-fake-service" --delay-ms 1000 > "$folder/service.log" 2>&1 &
service=$!
trap 'kill $service; rm -rf "$folder"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/fake-service-url.sh"
url=$(fake_service_url "$folder/service.log") || { echo "the fake service did not start" >&2; exit 1; }
for ((i = 0; i < runs; i++)); do
  DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent "$bin/settings_check_probe" "$url" "$folder"
done
