#!/usr/bin/env bash
# bench/window_stream_runs.sh BIN_DIR PAPER RUNS: run inside an X server
# (run.sh starts it with xvfb-run). Runs window_stream_probe RUNS times for
# the first streamed text drawn in the window, RUNS times for Esc in the
# middle of a stream, and 5 times each, alternating, for the window thread's
# CPU time with a 1200-token essay streamed and in one answer; one process
# each. Prints one line per run:
#   first_char first_char_ms=.. paint_ms=..
#   esc stopped_ms=.. output_written=yes|no
#   cpu_stream window_thread_cpu_ms=..
#   cpu_whole window_thread_cpu_ms=..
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
for ((i = 0; i < 5; i++)); do
  echo "cpu_stream $("$bin/window_stream_probe" "$paper" cpu-stream)"
  echo "cpu_whole $("$bin/window_stream_probe" "$paper" cpu-whole)"
done
