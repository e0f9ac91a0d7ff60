#!/usr/bin/env bash
# Pictures of the window for the README: in the middle of a run
# (docs/screenshots/window-running.png) and after it (window-done.png).
# The window runs under Xvfb against velloquin-fake-service on 127.0.0.1 and
# summarizes tests/fixtures/sample-paper.pdf. Needs xvfb (xvfb-run).
#   scripts/screenshot.sh [BUILD_DIR]        (default: build-screenshot)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-screenshot}
pictures="$root/docs/screenshots"

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j2 --target velloquin-window-screenshot velloquin-fake-service >/dev/null

work=$(mktemp -d)
service=
cleanup() {
  [[ -n "$service" ]] && kill "$service" 2>/dev/null && wait "$service" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Each answer takes a while, so that the middle of the run can be caught.
"$build/bin/velloquin-fake-service" --delay-ms 700 >"$work/service.log" 2>&1 &
service=$!
source "$root/scripts/fake-service-url.sh"
base_url=$(fake_service_url "$work/service.log") ||
  { cat "$work/service.log" >&2; echo "the fake service did not start" >&2; exit 1; }

mkdir -p "$pictures"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$build/bin/velloquin-window-screenshot" "$base_url" "$root/tests/fixtures/sample-paper.pdf" \
  "$work/essay.txt" "$pictures" >/dev/null
[[ -s "$work/essay.txt" ]] || { echo "the run wrote no essay" >&2; exit 1; }
ls -l "$pictures"/window-running.png "$pictures"/window-done.png
