#!/usr/bin/env bash
# bench/window_runs.sh BIN_DIR WORK_DIR RUNS: run inside an X server (run.sh
# starts it with xvfb-run). Starts the bare Qt window and VelloQuin RUNS times
# each, alternating, under first_paint_probe, and prints one line per start:
#   bare first_paint_ms=.. idle_rss_kb=..
#   bare_libs first_paint_ms=.. idle_rss_kb=..
#   velloquin first_paint_ms=.. idle_rss_kb=..
# bare_libs is the bare window with the shared libraries that VelloQuin links
# and the bare window does not (libcurl, poppler-cpp) preloaded: it shows
# what loading those libraries and their dependencies costs at start.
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

needed() { readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | sort; }
extra_libs=$(comm -23 <(needed "$bin/VelloQuin") <(needed "$bin/bare_window") | tr '\n' ' ')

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
  probe bare_libs env LD_PRELOAD="$extra_libs" "$bin/bare_window"
  probe velloquin "$work/window/VelloQuin"
done
