#!/usr/bin/env bash
# bench/batch.sh [BUILD_DIR]: velloquin-cli with several papers, against
# velloquin-fake-service. Prints one Markdown table:
#
# - Jobs: ten papers at BATCH_DELAY_MS (default 500) service delay, one
#   command with --jobs 4 against the same command with --jobs 1.
# - One command against a loop: ten papers in one command (--jobs 1) against
#   a shell loop of ten single runs (--output FILE each), at 5 ms delay.
#
# Each pair is run BATCH_RUNS times (default 3), the two sides alternating;
# the figure is the ratio of the median wall times (process_timer: fork to
# wait, monotonic clock). The machine may be shared: look at `uptime` first,
# and run the script twice.
#
# Builds Release in BUILD_DIR (default build-bench at the top of the source
# tree; the same as bench/run.sh) with the bench programs; makes ten papers of
# 4 to 13 pages with paper_source and groff (scripts/install-deps.sh --all).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
work=$build/bench-work/batch
bin=$build/bin
logs=$work/logs
delay_ms=${BATCH_DELAY_MS:-500}
runs=${BATCH_RUNS:-3}
mkdir -p "$work/papers" "$logs"

note() { printf '[batch] %s\n' "$*" >&2; }
die() { note "error: $*"; exit 1; }

note "building Release in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELLOQUIN_BENCH=ON -DBUILD_TESTING=ON \
  -DVELLOQUIN_SANITIZE=OFF -DVELLOQUIN_WERROR=OFF > "$logs/configure.log" 2>&1 ||
  { tail -20 "$logs/configure.log" >&2; die "configure failed"; }
cmake --build "$build" -j2 --target velloquin-cli velloquin-pdf-text velloquin-fake-service paper_source \
  process_timer > "$logs/build.log" 2>&1 || { grep -E 'error' "$logs/build.log" | head -20 >&2; die "build failed"; }

source "$root/bench/helpers.sh"

papers=()
for i in $(seq 0 9); do papers+=("$(paper "batch-$i" $((4 + i)) $((200 + i)))"); done

# timed NAME COMMAND...: runs COMMAND once, prints its wall seconds.
timed() {
  local name=$1 line
  shift
  rm -rf "$work/out"
  line=$("$bin/process_timer" --stderr "$logs/$name.err" -- "$@")
  [[ $(field status "$line") == 0 ]] || die "$name failed (see $logs/$name.err)"
  field wall_s "$line"
}

rows=()
# compare LABEL GOAL NAME_A NAME_B: median wall of the commands in arrays A and B, RUNS times each, alternating.
compare() {
  local a_times=() b_times=()
  for ((r = 0; r < runs; r++)); do
    a_times+=("$(timed "$3" "${A[@]}")")
    b_times+=("$(timed "$4" "${B[@]}")")
  done
  local a b ratio
  a=$(printf '%s\n' "${a_times[@]}" | median)
  b=$(printf '%s\n' "${b_times[@]}" | median)
  ratio=$(calc '%.2f' "$a / $b")
  note "$1: $3 ${a_times[*]} s; $4 ${b_times[*]} s"
  rows+=("| $1 | $(calc '%.2f' "$a") s | $(calc '%.2f' "$b") s | ${ratio}× | ≤ $2× | $(yes_no "$ratio <= $2") |")
}

note "load before: $(uptime)"
# journal = off: every run pays for every request (a kept journal would let
# later runs reuse the chunk summaries of earlier ones).
start_service "$delay_ms" "$work/slow.ini" "journal = off"
note "ten papers at $delay_ms ms: --jobs 4 against --jobs 1"
A=("$bin/velloquin-cli" --config "$work/slow.ini" --output-dir "$work/out" --jobs 4 "${papers[@]}")
B=("$bin/velloquin-cli" --config "$work/slow.ini" --output-dir "$work/out" --jobs 1 "${papers[@]}")
compare "ten papers, $delay_ms ms service delay: \`--jobs 4\` against \`--jobs 1\`" 0.35 jobs-4 jobs-1

start_service 5 "$work/fast.ini" "journal = off"
note "ten papers at 5 ms: one command against a loop of ten runs"
A=("$bin/velloquin-cli" --config "$work/fast.ini" --output-dir "$work/out" "${papers[@]}")
B=(bash -c 'out=$1 cli=$2 config=$3; shift 3; mkdir -p "$out"
            for p; do "$cli" --config "$config" --output "$out/$(basename "$p" .pdf).txt" "$p" || exit 1; done' \
   loop "$work/out" "$bin/velloquin-cli" "$work/fast.ini" "${papers[@]}")
compare "ten papers, 5 ms service delay: one command against a shell loop of ten runs" 1.0 one-command shell-loop
note "load after: $(uptime)"

echo "| Figure | Measured | Baseline | Ratio | Goal | Met |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
