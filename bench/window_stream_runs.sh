#!/usr/bin/env bash
# bench/window_stream_runs.sh BIN_DIR PAPER RUNS: run inside an X server
# (run.sh starts it with xvfb-run). Runs window_stream_probe RUNS times for
# the first streamed text drawn in the window, then RUNS times for Esc in the
# middle of a stream, one process each, and prints one line per run:
#   first_char first_char_ms=.. paint_ms=..
#   esc stopped_ms=.. output_written=yes|no
set -euo pipefail
bin=$1
paper=$2
runs=$3

# One run to warm the file and font caches, not counted.
"$bin/window_stream_probe" "$paper" first-char > /dev/null
for ((i = 0; i < runs; i++)); do
  echo "first_char $("$bin/window_stream_probe" "$paper" first-char)"
done
for ((i = 0; i < runs; i++)); do
  echo "esc $("$bin/window_stream_probe" "$paper" esc)"
done
