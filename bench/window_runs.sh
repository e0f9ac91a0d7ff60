#!/usr/bin/env bash
# bench/window_runs.sh BIN_DIR WORK_DIR RUNS: run inside an X server (run.sh
# starts it with xvfb-run). Starts the bare Qt window and VelloQuin RUNS times
# each, alternating, under first_paint_probe, and prints one line per start:
#   bare first_paint_ms=.. idle_rss_kb=..
#   bare_text first_paint_ms=.. idle_rss_kb=..
#   velloquin first_paint_ms=.. idle_rss_kb=..
# bare_text is the bare window drawing one line of text: what setting up
# fonts (fontconfig, FreeType, HarfBuzz) adds to any window that shows text.
set -euo pipefail
bin=$1
work=$2
runs=$3

# VelloQuin reads config.ini beside the path it was started by, so it is
# started through a link in a folder of its own that holds a config.ini;
# the logo is still found beside the real executable.
mkdir -p "$work/window"
ln -sf "$bin/VelloQuin" "$work/window/VelloQuin"
printf '[openai]\napi_key = not-used\nbase_url = http://127.0.0.1:9/v1\n' > "$work/window/config.ini"

probe() {
  local name=$1
  shift
  local line
  line=$("$bin/first_paint_probe" --idle-ms 1200 -- "$@" 2>>"$work/logs/window.err" | grep '^first_paint_ms=' || true)
  if [[ -n "$line" ]]; then echo "$name $line"; fi
}

# One start of each to warm the file cache, not counted.
probe warmup "$bin/bare_window" > /dev/null
probe warmup "$work/window/VelloQuin" > /dev/null
for ((i = 0; i < runs; i++)); do
  probe bare "$bin/bare_window"
  probe bare_text "$bin/bare_window" --text
  probe velloquin "$work/window/VelloQuin"
done
