#!/usr/bin/env bash
# bench/journal_bench.sh [BUILD_DIR]: the journal's figures, printed as a
# Markdown table. BUILD_DIR defaults to build-bench (configured Release when
# new; an existing build directory is used as it is, with the benchmark
# programs added). Needs groff and poppler-utils (scripts/install-deps.sh --all).
#
# - Overhead: a 31-page paper against velloquin-fake-service at 5 ms delay,
#   journal = off and the journal on (a fresh file each run, reuse_summaries =
#   false so every answer is recorded), alternating; medians of wall time.
# - In-process cost: journal_cost, the journal's own work for one such run
#   (hash the paper, open, 16 answers, the essay, close), median of 21.
# - Resume: a service that refuses the first final request (an exhausted
#   quota, not retried); the failed run, then the same paper again with the
#   same journal: requests sent and wall time, against the failed run and a
#   whole run with the journal off.
# - Size: BENCH_JOURNAL_RUNS (default 1000) runs of a 30-page paper into one
#   journal (reuse on, as by default): BENCH_REAL_RUNS (default 20) real
#   runs, the rest copies of what the last one added; the file's size, and
#   velloquin-cli --history on it (median of 11). Needs the sqlite3 shell.
#
# Environment: BENCH_RUNS (overhead and resume pairs, default 9).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
work=$build/journal-bench
bin=$build/bin
logs=$work/logs
runs=${BENCH_RUNS:-9}
fill_runs=${BENCH_JOURNAL_RUNS:-1000}
delay_ms=5
mkdir -p "$work/papers" "$logs"
rm -rf "$work/data"
export XDG_DATA_HOME=$work/data  # never the user's journal
started=$SECONDS
note() { printf '[journal bench %3ds] %s\n' $((SECONDS - started)) "$*" >&2; }
die() { note "error: $*"; exit 1; }

configure=(-DVELLOQUIN_BENCH=ON)
[[ -f "$build/CMakeCache.txt" ]] || configure+=(-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON)
note "building in $build"
cmake -S "$root" -B "$build" "${configure[@]}" > "$logs/configure.log" 2>&1 || die "configure failed"
cmake --build "$build" -j2 --target velloquin-cli velloquin-fake-service process_timer paper_source journal_cost \
  > "$logs/build.log" 2>&1 || { grep -E 'error' "$logs/build.log" | head >&2; die "build failed"; }

# calc, median, field, paper and the fake services: shared with the other bench scripts.
source "$root/bench/helpers.sh"

# start_service CONFIG JOURNAL [SERVICE OPTIONS...]: a fake service and a
# config.ini for it, with one chunk request at a time and the essay whole (the
# defaults these figures were first taken with).
start_service() {
  local config=$1 journal=$2
  shift 2
  start_fake_service "$logs/service-$RANDOM.out" --delay-ms "$delay_ms" "$@"
  printf '[openai]\napi_key = bench-key\nbase_url = %s\njournal = %s\nconcurrent_requests = 1\nstream = false\n' \
    "$service_url" "$journal" > "$config"
}

# timed NAME CONFIG ARGS...: one velloquin-cli run; prints its wall and CPU
# time (the PDF reader child's included), fails on status 2+.
timed() {
  local name=$1 config=$2
  shift 2
  local line
  line=$("$bin/process_timer" --stdout "$logs/$name.out" --stderr "$logs/$name.err" -- \
    "$bin/velloquin-cli" --config "$config" "$@")
  [[ $(field status "$line") -le 1 ]] || die "velloquin-cli failed (see $logs/$name.err)"
  echo "$(field wall_s "$line") $(field cpu_s "$line")"
}
wall() { for v in "$@"; do echo "${v% *}"; done | median; }
cpu() { for v in "$@"; do echo "${v#* }"; done | median; }

note "load: $(uptime | sed 's/.*load average: //')"
paper31=$(paper p31 31 31)
paper30=$(paper p30 30 30)

# ----------------------------------------------------------- overhead ----
start_service "$work/off.ini" off
cp "$work/off.ini" "$work/on.ini"
sed -i "s|^journal = .*|journal = $work/overhead.sqlite3\nreuse_summaries = false|" "$work/on.ini"
timed warmup "$work/off.ini" "$paper31" > /dev/null
off=() on=()
for ((r = 0; r < runs; r++)); do
  off+=("$(timed off-$r "$work/off.ini" "$paper31")")
  rm -f "$work"/overhead.sqlite3*
  on+=("$(timed on-$r "$work/on.ini" "$paper31")")
done
grep -q "requests" "$logs/on-0.err" || die "no totals line in $logs/on-0.err"
off_m=$(wall "${off[@]}")
on_m=$(wall "${on[@]}")
off_cpu=$(cpu "${off[@]}")
on_cpu=$(cpu "${on[@]}")
requests=$(sed -n 's/^velloquin-cli: \([0-9]*\) requests.*/\1/p' "$logs/on-0.err")
note "overhead (wall cpu): off ${off[*]}"
note "overhead (wall cpu): on  ${on[*]}"

rm -rf "$work/cost" && mkdir -p "$work/cost"
cost=$("$bin/journal_cost" --paper "$paper31" --folder "$work/cost" --answers "$requests")

# ------------------------------------------------------------- resume ----
failed=() resumed=() sent=""
for ((r = 0; r < runs; r++)); do
  start_service "$work/fail.ini" "$work/resume.sqlite3" --fail-first-final
  rm -f "$work"/resume.sqlite3*
  failed+=("$(timed failed-$r "$work/fail.ini" "$paper31")")
  grep -q "error: final essay" "$logs/failed-$r.err" || die "the first run did not fail at the final request"
  resumed+=("$(timed resumed-$r "$work/fail.ini" "$paper31")")
  sent=$(sed -n 's/^velloquin-cli: \([0-9]*\) requests\? sent.*/\1/p' "$logs/resumed-$r.err")
  [[ "$sent" == 1 ]] || die "the resumed run sent ${sent:-?} requests (see $logs/resumed-$r.err)"
  kill "${service_pids[-1]}"
done
failed_m=$(wall "${failed[@]}")
resumed_m=$(wall "${resumed[@]}")
failed_cpu=$(cpu "${failed[@]}")
resumed_cpu=$(cpu "${resumed[@]}")
note "resume (wall cpu): failed  ${failed[*]}"
note "resume (wall cpu): resumed ${resumed[*]}"

# --------------------------------------------------------------- size ----
# BENCH_REAL_RUNS real runs; every later run adds what a repeated run adds
# (its run, its final request, its essay), so the rest are copies of the
# last real run's rows, made with the sqlite3 shell.
start_service "$work/fill.ini" "$work/fill.sqlite3"
rm -f "$work"/fill.sqlite3*
real_runs=${BENCH_REAL_RUNS:-20}
note "$real_runs runs of the 30-page paper into one journal, then copies up to $fill_runs"
for ((r = 0; r < real_runs; r++)); do
  "$bin/velloquin-cli" --config "$work/fill.ini" "$paper30" > /dev/null 2> "$logs/fill.err" ||
    die "run $r failed (see $logs/fill.err)"
  if ((r == 0)); then
    sqlite3 "$work/fill.sqlite3" "PRAGMA wal_checkpoint(TRUNCATE);" > /dev/null
    first_kb=$(du -k "$work/fill.sqlite3" | cut -f1)
  fi
done
sqlite3 "$work/fill.sqlite3" "PRAGMA wal_checkpoint(TRUNCATE);" > /dev/null
real_kb=$(du -k "$work/fill.sqlite3" | cut -f1)
sqlite3 "$work/fill.sqlite3" > /dev/null <<SQL
CREATE TEMP TABLE last AS SELECT max(id) AS id FROM runs;
WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < $((fill_runs - real_runs)))
INSERT INTO runs (started_at, paper_name, paper_sha256)
  SELECT r.started_at + n.i, r.paper_name, r.paper_sha256 FROM n, runs r, last WHERE r.id = last.id;
INSERT INTO requests (key, run_id, answered_at, model, body, content, prompt_tokens, completion_tokens, paper_name, paper_sha256)
  SELECT q.key, nr.id, q.answered_at + nr.id, q.model, q.body, q.content, q.prompt_tokens, q.completion_tokens, q.paper_name, q.paper_sha256
  FROM runs nr, requests q, last WHERE nr.id > last.id AND q.run_id = last.id;
INSERT INTO essays (run_id, finished_at, paper_name, paper_sha256, chunk_model, final_model, words, essay)
  SELECT nr.id, e.finished_at + nr.id, e.paper_name, e.paper_sha256, e.chunk_model, e.final_model, e.words, e.essay
  FROM runs nr, essays e, last WHERE nr.id > last.id AND e.run_id = last.id;
PRAGMA wal_checkpoint(TRUNCATE);
SQL
"$bin/velloquin-cli" --config "$work/fill.ini" --history > "$work/history.txt" 2> /dev/null
listed=$(wc -l < "$work/history.txt")
size_kb=$(du -k "$work/fill.sqlite3" | cut -f1)
history=()
for ((r = 0; r < 11; r++)); do history+=("$(timed history-$r "$work/fill.ini" --history)"); done
history_m=$(wall "${history[@]}")

echo "| figure | value | baseline | goal |"
echo "| --- | --- | --- | --- |"
echo "| journal overhead, $(pdfinfo "$paper31" | awk '/^Pages:/ { print $2 }') pp, $requests requests at $delay_ms ms (median of $runs, wall / CPU) | $(calc '%.3f s' "$on_m") / $(calc '%.3f s' "$on_cpu") | journal = off: $(calc '%.3f s' "$off_m") / $(calc '%.3f s' "$off_cpu") → $(calc '%+.1f %%' "($on_m - $off_m) * 100 / $off_m") / $(calc '%+.1f %%' "($on_cpu - $off_cpu) * 100 / $off_cpu") | ≤ 1 % |"
echo "| the journal's own work for that run, in-process (median of 21 wall) | fresh file $(field fresh_ms "$cost") ms, existing file $(field existing_ms "$cost") ms | | |"
echo "| resumed run after a failed final request: requests sent; wall / CPU (median of $runs) | $sent; $(calc '%.3f s' "$resumed_m") / $(calc '%.3f s' "$resumed_cpu") | failed first run $(calc '%.3f s' "$failed_m") / $(calc '%.3f s' "$failed_cpu") → $(calc '%.0f %%' "$resumed_m * 100 / $failed_m") / $(calc '%.0f %%' "$resumed_cpu * 100 / $failed_cpu") | ≤ 5 % |"
echo "| journal after $fill_runs runs of a $(pdfinfo "$paper30" | awk '/^Pages:/ { print $2 }')-page paper ($listed essays listed) | $(calc '%.1f MB' "$size_kb / 1024") | after 1 run $first_kb kB, after $real_runs real runs $real_kb kB | |"
echo "| \`velloquin-cli --history\` on it (median wall of 11) | $(calc '%.1f ms' "$history_m * 1000") | | ≤ 50 ms |"
note "load: $(uptime | sed 's/.*load average: //')"
