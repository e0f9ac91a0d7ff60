#!/usr/bin/env bash
# bench/run.sh [BUILD_DIR]: builds VelloQuin in Release with the benchmark
# programs, makes the input papers, runs every measurement and prints one
# Markdown table: each figure beside its baseline measured in the same run.
#
# BUILD_DIR defaults to build-bench at the top of the source tree; papers,
# raw outputs and logs go to BUILD_DIR/bench-work. Needs the extras of
# scripts/install-deps.sh --all (libbenchmark-dev, poppler-utils, groff,
# fonts-urw-base35, libgs10-common, time, xvfb, xauth, libxcb-damage0-dev).
#
# Environment: BENCH_DELAY_MS (service delay of the overhead run, default
# 1000), BENCH_OVERHEAD_RUNS (default 3), BENCH_WINDOW_RUNS (default 15).
#
# How each figure is taken:
# - Text: text_bench (Google Benchmark), bytes per second of CPU time,
#   median of 3 repetitions, beside naive per-character versions.
# - PDF text: whole-process wall time of pdf_text_bench extract (calls
#   read_pdf_text, writes the text to a file) and of pdftotext on the same
#   file, alternating, median of 5 runs per paper; the figure is the median
#   of the per-paper ratios. Papers are generated (groff two-column with
#   embedded Type 1 fonts, Qt one-column with TrueType fonts), never stored.
# - Page ranges: in one process, one page range against 2 threads with one
#   poppler document each; wall and CPU time, and whether the texts match.
# - Overhead: velloquin-cli against velloquin-fake-service answering every
#   request after BENCH_DELAY_MS; service time = requests (length lines + the
#   final request) x delay; overhead = wall - service time - 0.5 s pause.
# - Scaling: velloquin-cli at about 250/500/1000 pages, 5 ms delay, under
#   GNU time (%e, %M).
# - Concurrency: a 23-chunk paper at 1 s delay, concurrent_requests 1 and 4.
# - Streaming: stream_bench (fake service in its own process, velloquin-cli
#   --stream with standard output on a pseudo-terminal): time from the first
#   text piece leaving the service to its first byte read from the terminal,
#   median of 20 runs; CPU time of a 1200-token essay in 1-token events 1 ms
#   apart against the same essay in one answer, for the final request alone
#   (thread CPU time) and for the whole CLI run (wait4), medians of 5.
#   In the window (window_stream_probe under Xvfb, the fake service in its
#   process): first text piece's write returned to the end of the event-loop
#   pass that first painted text into the summary area, and Esc 300 ms after
#   it with the rest of the stream held, to the run's end; medians of 20;
#   the window thread's CPU time over a run with the 1200-token essay
#   streamed and in one answer, medians of 5.
# - Window: under Xvfb, first_paint_probe times the first drawing into a
#   mapped top-level window (X DAMAGE) and reads VmRSS 1.2 s later, for the
#   bare Qt window, the bare window drawing one line of text and VelloQuin
#   in turn; median of BENCH_WINDOW_RUNS. Medians of separate runs of this
#   script differ by up to about 0.2x on a shared machine: run it twice.
#
# The machine is shared: every figure's baseline is measured in the same run,
# interleaved where it can be, so the ratios hold better than the absolutes.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
work=$build/bench-work
bin=$build/bin
logs=$work/logs
delay_ms=${BENCH_DELAY_MS:-1000}
overhead_runs=${BENCH_OVERHEAD_RUNS:-3}
window_runs=${BENCH_WINDOW_RUNS:-15}
small_delay_ms=5
mkdir -p "$work/papers" "$logs"
started=$SECONDS
# The programs keep their journal here, not in the user's; each run sends
# every request (reuse_summaries = false in the configs below).
export XDG_DATA_HOME=$work/data

note() { printf '[bench %3ds] %s\n' $((SECONDS - started)) "$*" >&2; }
die() { note "error: $*"; exit 1; }

# ---------------------------------------------------------------- tools ----
need() { command -v "$1" > /dev/null || die "$1 not found: run scripts/install-deps.sh --all ($2)"; }
need cmake cmake
need pdftotext poppler-utils
need groff groff
need xvfb-run xvfb
[[ -x /usr/bin/time ]] || die "/usr/bin/time not found: run scripts/install-deps.sh --all (time)"
echo | groff -Tpdf > /dev/null 2>&1 || die "groff cannot write PDF: install the groff package"

# ---------------------------------------------------------------- build ----
note "building Release in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELLOQUIN_BENCH=ON -DBUILD_TESTING=ON \
  -DVELLOQUIN_BUILD_WINDOW=ON -DVELLOQUIN_SANITIZE=OFF -DVELLOQUIN_WERROR=OFF > "$logs/configure.log" 2>&1 ||
  { tail -20 "$logs/configure.log" >&2; die "configure failed"; }
cmake --build "$build" -j2 --target text_bench pdf_text_bench paper_source html_paper_pdf process_timer \
  velloquin-cli velloquin-fake-service VelloQuin bare_window first_paint_probe stream_bench window_stream_probe \
  > "$logs/build.log" 2>&1 ||
  { grep -E 'error|Error' "$logs/build.log" | head -20 >&2; die "build failed"; }

# -------------------------------------------------------------- helpers ----
rows=()
row() { rows+=("| $1 | $2 | $3 | $4 | $5 | $6 |"); }
# calc, median, field, yes_no, paper, start_service: shared with bench/batch.sh.
source "$root/bench/helpers.sh"
# logged_median FILE KIND NAME: the median of NAME=value over the lines of
# FILE that begin with KIND.
logged_median() { grep "^$2 " "$1" | sed -n "s/.*\\b$3=\\([^ ]*\\).*/\\1/p" | median; }

# qt_paper NAME PAGES SEED: the same kind of paper typeset by Qt's PDF writer
# (one column, TrueType fonts); PAGES is in groff's two-column pages.
qt_paper() {
  local pdf=$work/papers/$1.pdf
  if [[ ! -s "$pdf" || "$pdf" -ot "$bin/paper_source" ]]; then
    "$bin/paper_source" --pages "$2" --seed "$3" --html |
      QT_QPA_PLATFORM=offscreen "$bin/html_paper_pdf" "$pdf.tmp" 2>> "$logs/qt-paper.log"
    mv "$pdf.tmp" "$pdf"
  fi
  echo "$pdf"
}
pages_of() { pdfinfo "$1" | awk '/^Pages:/ { print $2 }'; }

# run_cli CONFIG PAPER NAME: one run of velloquin-cli; prints the process_timer line.
run_cli() {
  "$bin/process_timer" --stdout "$logs/$3.out" --stderr "$logs/$3.err" -- "$bin/velloquin-cli" --config "$1" "$2"
}
# Requests of a finished run: its length lines (one per chunk or condensing
# request, on either output) plus the final request.
requests_of() { echo $(($(cat "$logs/$1.out" "$logs/$1.err" | grep -cE '^[0-9]+$' || true) + 1)); }

# ----------------------------------------------------------- 1. text ------
note "text preparation on 10 MB (Google Benchmark)"
"$bin/text_bench" --benchmark_format=csv --benchmark_repetitions=3 --benchmark_min_time=0.3 \
  --benchmark_report_aggregates_only=true > "$logs/text_bench.csv" 2> "$logs/text_bench.err" ||
  { cat "$logs/text_bench.err" >&2; die "text_bench failed"; }
# bytes_per_second of a benchmark's median, in MB/s (10^6 bytes).
rate() { awk -F, -v name="\"$1_median\"" '$1 == name { printf "%.0f", $6 / 1e6 }' "$logs/text_bench.csv"; }
for f in split_text_into_chunks count_words clean_text; do
  ours=$(rate "$f")
  naive=$(rate "naive_$f")
  row "\`$f\`, 10 MB text, per CPU second" "$ours MB/s" "naive per-character: $naive MB/s" "$(calc '%.1f×' "$ours / $naive")" \
    "≥ 500 MB/s" "$(yes_no "$ours >= 500")"
done

# ------------------------------------------------------------ 2. papers ----
note "making papers"
set_pdfs=()
set_pages=(10 14 18 22 26 30 35 40)
for i in "${!set_pages[@]}"; do set_pdfs+=("$(paper "set-${set_pages[$i]}" "${set_pages[$i]}" $((i + 1)))"); done
for p in 6 12 20; do set_pdfs+=("$(qt_paper "qt-$p" "$p" $((p + 100)))"); done
paper30=$work/papers/set-30.pdf
big_pdfs=()
for p in 250 500 1000; do big_pdfs+=("$(paper "big-$p" "$p" "$p")"); done
paper23=$(paper chunks-23 50 23)

# --------------------------------------------------- 3. PDF extraction ----
# extract_times PDF RUNS: medians of RUNS alternating runs of ours and
# pdftotext: "ours_wall theirs_wall ours_cpu theirs_cpu" in seconds.
extract_times() {
  local ours=() theirs=() ours_cpu=() theirs_cpu=() line
  for ((r = 0; r < $2; r++)); do
    line=$("$bin/process_timer" -- "$bin/pdf_text_bench" extract "$1" "$work/ours.txt")
    [[ $(field status "$line") == 0 ]] || die "pdf_text_bench failed on $1"
    ours+=("$(field wall_s "$line")")
    ours_cpu+=("$(field cpu_s "$line")")
    line=$("$bin/process_timer" -- pdftotext "$1" "$work/theirs.txt")
    [[ $(field status "$line") == 0 ]] || die "pdftotext failed on $1"
    theirs+=("$(field wall_s "$line")")
    theirs_cpu+=("$(field cpu_s "$line")")
  done
  echo "$(printf '%s\n' "${ours[@]}" | median) $(printf '%s\n' "${theirs[@]}" | median)" \
    "$(printf '%s\n' "${ours_cpu[@]}" | median) $(printf '%s\n' "${theirs_cpu[@]}" | median)"
}
# Same words in the same order as pdftotext?
same_words() {
  cmp -s <(tr -s '[:space:]' '\n' < "$work/ours.txt") <(tr -s '[:space:]' '\n' < "$work/theirs.txt")
}
: > "$logs/extraction.txt"
: > "$logs/page-ranges.txt"

note "PDF text extraction: ${#set_pdfs[@]} papers, ours against pdftotext"
ratios=() cpu_ratios=() ours_all=() theirs_all=() set_page_counts=() same=0
for pdf in "${set_pdfs[@]}"; do
  set_page_counts+=("$(pages_of "$pdf")")
  read -r ours theirs ours_cpu theirs_cpu <<< "$(extract_times "$pdf" 5)"
  same_words && same=$((same + 1))
  echo "$(basename "$pdf") pages=$(pages_of "$pdf") ours_s=$ours pdftotext_s=$theirs ours_cpu_s=$ours_cpu pdftotext_cpu_s=$theirs_cpu" >> "$logs/extraction.txt"
  ratios+=("$(calc '%.4f' "$ours / $theirs")")
  cpu_ratios+=("$(calc '%.4f' "$ours_cpu / $theirs_cpu")")
  ours_all+=("$ours")
  theirs_all+=("$theirs")
done
ratio=$(printf '%s\n' "${ratios[@]}" | median)
cpu_ratio=$(printf '%s\n' "${cpu_ratios[@]}" | median)
least=$(printf '%s\n' "${set_page_counts[@]}" | sort -n | head -1)
most=$(printf '%s\n' "${set_page_counts[@]}" | sort -n | tail -1)
row "PDF text, whole process, ${#set_pdfs[@]} papers of $least–$most pp (groff 2-column and Qt 1-column): median of per-paper ratios (same words as pdftotext in $same/${#set_pdfs[@]})" \
  "$(calc '%.0f ms' "$(printf '%s\n' "${ours_all[@]}" | median) * 1000") (median paper)" \
  "pdftotext: $(calc '%.0f ms' "$(printf '%s\n' "${theirs_all[@]}" | median) * 1000")" \
  "$(calc '%.2f×' "$ratio") (CPU $(calc '%.2f×' "$cpu_ratio"))" "≤ 1.0×" "$(yes_no "$ratio <= 1.0")"
for pdf in "${big_pdfs[@]}"; do
  pages=$(pages_of "$pdf")
  runs=3
  ((pages > 600)) && runs=1
  note "PDF text extraction: $pages pages, $runs run(s)"
  read -r ours theirs ours_cpu theirs_cpu <<< "$(extract_times "$pdf" "$runs")"
  echo "$(basename "$pdf") pages=$pages ours_s=$ours pdftotext_s=$theirs ours_cpu_s=$ours_cpu pdftotext_cpu_s=$theirs_cpu" >> "$logs/extraction.txt"
  r=$(calc '%.4f' "$ours / $theirs")
  row "PDF text, whole process, $pages pp" "$(calc '%.2f s' "$ours")" "pdftotext: $(calc '%.2f s' "$theirs")" \
    "$(calc '%.2f×' "$r") (CPU $(calc '%.2f×' "$ours_cpu / $theirs_cpu"))" "≤ 1.0×" "$(yes_no "$r <= 1.0")"
done

note "page ranges on 2 threads, one poppler document each"
for pdf in "$paper23" "${big_pdfs[@]}"; do
  runs=1
  [[ "$pdf" == "$paper23" ]] && runs=3
  line=$("$bin/pdf_text_bench" page-ranges "$pdf" 2 "$runs")
  echo "$(basename "$pdf") $line" >> "$logs/page-ranges.txt"
  seq_s=$(field sequential_s "$line")
  par_s=$(field parallel_s "$line")
  seq_cpu=$(field sequential_cpu_s "$line")
  par_cpu=$(field parallel_cpu_s "$line")
  identical=$(field identical "$line")
  longest=$(field longest_thread_cpu_s "$line")
  r=$(calc '%.4f' "$par_s / $seq_s")
  row "PDF text in 2 page ranges on 2 threads, $(field pages "$line") pp (in process; report only)" \
    "$(calc '%.2f s' "$par_s") (CPU $(calc '%.2f s' "$par_cpu"); busiest thread $(calc '%.2f s' "$longest"))" \
    "one range on one thread: $(calc '%.2f s' "$seq_s") (CPU $(calc '%.2f s' "$seq_cpu"))" \
    "$(calc '%.2f×' "$r") (free cores: $(calc '%.2f×' "$longest / $seq_cpu"))" "identical and faster" \
    "identical: $identical, faster: $(yes_no "$r < 0.9")"
done

# ------------------------------------------------ 4. program overhead ----
note "velloquin-cli overhead: $(pages_of "$paper30") pages, ${delay_ms} ms service delay, $overhead_runs runs"
start_service "$delay_ms" "$work/overhead.ini"
overheads=() walls=() services=()
for ((r = 0; r < overhead_runs; r++)); do
  line=$(run_cli "$work/overhead.ini" "$paper30" "overhead-$r")
  [[ $(field status "$line") == 0 ]] || die "velloquin-cli failed (see $logs/overhead-$r.err)"
  wall=$(field wall_s "$line")
  # What the run has to wait for: every request's delay and the 0.5 s pause.
  service=$(calc '%.3f' "$(requests_of "overhead-$r") * $delay_ms / 1000 + 0.5")
  overheads+=("$(calc '%.4f' "($wall - $service) / $wall * 100")")
  walls+=("$wall")
  services+=("$service")
  echo "run $r: wall_s=$wall requests=$(requests_of "overhead-$r") service_and_pause_s=$service" >> "$logs/overhead.txt"
done
overhead=$(printf '%s\n' "${overheads[@]}" | median)
wall=$(printf '%s\n' "${walls[@]}" | median)
service=$(printf '%s\n' "${services[@]}" | median)
row "\`velloquin-cli\` overhead, $(pages_of "$paper30") pp, $(requests_of overhead-0) requests at ${delay_ms} ms: (wall − service − pause) / wall" \
  "$(calc '%.2f %%' "$overhead") (wall $(calc '%.2f s' "$wall"))" "service + 0.5 s pause: $(calc '%.2f s' "$service")" \
  "$(calc '%.3f×' "$wall / $service")" "≤ 2 %" "$(yes_no "$overhead <= 2")"

note "velloquin-cli at 250/500/1000 pages, ${small_delay_ms} ms service delay"
start_service "$small_delay_ms" "$work/scaling.ini" "max_requests = 2000"
scale_pages=() scale_time=() scale_rss=()
for pdf in "${big_pdfs[@]}"; do
  name=scaling-$(basename "$pdf" .pdf)
  /usr/bin/time -f '%e %M' -o "$logs/$name.time" "$bin/velloquin-cli" --config "$work/scaling.ini" "$pdf" \
    > /dev/null 2> "$logs/$name.err" || die "velloquin-cli failed on $pdf (see $logs/$name.err)"
  read -r t rss < "$logs/$name.time"
  scale_pages+=("$(pages_of "$pdf")")
  scale_time+=("$t")
  scale_rss+=("$rss")
done
for i in "${!scale_pages[@]}"; do
  p=${scale_pages[$i]}
  # Linear prediction from the smallest run.
  t_lin=$(calc '%.3f' "${scale_time[0]} * $p / ${scale_pages[0]}")
  m_lin=$(calc '%.1f' "${scale_rss[0]} / 1024 * $p / ${scale_pages[0]}")
  r=$(calc '%.4f' "${scale_time[$i]} / $t_lin")
  row "\`velloquin-cli\` run time, $p pp, ${small_delay_ms} ms delay" "$(calc '%.2f s' "${scale_time[$i]}")" \
    "linear from ${scale_pages[0]} pp: $(calc '%.2f s' "$t_lin")" "$(calc '%.2f×' "$r")" "linear (≤ 1.2×)" \
    "$(yes_no "$r <= 1.2")"
  m=$(calc '%.1f' "${scale_rss[$i]} / 1024")
  goal="not above linear"
  met=$(yes_no "$m <= $m_lin * 1.05")
  if ((i == ${#scale_pages[@]} - 1)); then
    goal="≤ 200 MB, not above linear"
    met=$(yes_no "$m <= 200 && $m <= $m_lin * 1.05")
  fi
  row "\`velloquin-cli\` peak RSS (GNU time), $p pp" "$m MB" "linear from ${scale_pages[0]} pp: $m_lin MB" \
    "$(calc '%.2f×' "$m / $m_lin")" "$goal" "$met"
done

# ------------------------------------------------- 5. concurrent chunks ----
chunks=$("$bin/pdf_text_bench" chunks "$paper23")
note "concurrent_requests 1 and 4: $chunks chunks, 1000 ms service delay"
start_service 1000 "$work/sequential.ini" "concurrent_requests = 1"
start_service 1000 "$work/concurrent.ini" "concurrent_requests = 4"
seq_line=$(run_cli "$work/sequential.ini" "$paper23" concurrent-1)
con_line=$(run_cli "$work/concurrent.ini" "$paper23" concurrent-4)
if [[ $(field status "$seq_line") == 0 && $(field status "$con_line") == 0 ]]; then
  seq_s=$(field wall_s "$seq_line")
  con_s=$(field wall_s "$con_line")
  r=$(calc '%.4f' "$con_s / $seq_s")
  same_essay=no
  cmp -s "$logs/concurrent-1.out" "$logs/concurrent-4.out" && same_essay=yes
  row "\`concurrent_requests = 4\`, $chunks chunks, 1 s delay: wall time (same essay as N = 1: $same_essay)" "$(calc '%.2f s' "$con_s")" \
    "\`concurrent_requests = 1\`: $(calc '%.2f s' "$seq_s")" "$(calc '%.2f×' "$r")" "≤ 0.4×" "$(yes_no "$r <= 0.4")"
else
  row "\`concurrent_requests = 4\`, $chunks chunks, 1 s delay" "not available" "" "" "≤ 0.4×" \
    "no ($(tail -1 "$logs/concurrent-4.err"))"
fi

# --------------------------------------------------------- 6. streaming ----
note "streamed essay: first character on a terminal, CPU time against one answer"
line=$("$bin/stream_bench" first-char "$bin/velloquin-cli" "$paper30" 20 2>> "$logs/stream.err") ||
  die "stream_bench first-char failed (see $logs/stream.err)"
ms=$(field median "$line")
row "\`velloquin-cli --stream\` on a terminal: first piece sent to first character shown (median of 20; min $(field min "$line"), max $(field max "$line") ms)" \
  "$(calc '%.2f ms' "$ms")" "—" "—" "≤ 10 ms" "$(yes_no "$ms <= 10")"
"$bin/stream_bench" cpu "$bin/velloquin-cli" "$paper30" 5 1200 > "$logs/stream-cpu.txt" 2>> "$logs/stream.err" ||
  die "stream_bench cpu failed (see $logs/stream.err)"
request_line=$(grep '^request_cpu_ms' "$logs/stream-cpu.txt")
run_line=$(grep '^run_cpu_ms' "$logs/stream-cpu.txt")
r=$(field ratio "$run_line")
row "CPU time, whole \`velloquin-cli\` run, $(pages_of "$paper30") pp, 1200-token essay in 1-token events" \
  "$(calc '%.0f ms' "$(field streamed "$run_line")")" "one answer: $(calc '%.0f ms' "$(field whole "$run_line")")" \
  "$(calc '%.2f×' "$r")" "≤ 1.5×" "$(yes_no "$r <= 1.5")"
row "(context) CPU time of the final request alone, same essay" \
  "$(calc '%.1f ms' "$(field streamed "$request_line")")" "one answer: $(calc '%.1f ms' "$(field whole "$request_line")")" \
  "$(calc '%.2f×' "$(field ratio "$request_line")")" "—" "—"
note "streamed essay in the window: first text drawn, Esc mid-stream, 20 runs each under Xvfb"
xvfb-run -a -s "-screen 0 1280x1024x24" "$root/bench/window_stream_runs.sh" "$bin" "$paper30" 20 \
  > "$logs/window-stream.txt" 2>> "$logs/window-stream.err" || die "window stream runs failed (see $logs/window-stream.err)"
stream_median() { logged_median "$logs/window-stream.txt" "$1" "$2"; }
ms=$(stream_median first_char first_char_ms)
row "\`VelloQuin\` with \`stream = true\`: first piece sent to first text drawn in the summary area (median of 20, Xvfb)" \
  "$(calc '%.2f ms' "$ms")" "—" "—" "≤ 50 ms" "$(yes_no "$ms <= 50")"
ms=$(stream_median esc stopped_ms)
written=$(grep -c 'output_written=yes' "$logs/window-stream.txt" || true)
row "\`VelloQuin\`: Esc mid-stream to the run's end (median of 20; output file written in $written of 20)" \
  "$(calc '%.0f ms' "$ms")" "—" "—" "≤ 1000 ms, no file" "$(yes_no "$ms <= 1000 && $written == 0")"
streamed=$(stream_median cpu_stream window_thread_cpu_ms)
whole=$(stream_median cpu_whole window_thread_cpu_ms)
row "(context) CPU time of \`VelloQuin\`'s window thread over a run, 1200-token essay in 1-token events (median of 5)" \
  "$(calc '%.0f ms' "$streamed")" "one answer: $(calc '%.0f ms' "$whole")" "$(calc '%.2f×' "$streamed / $whole")" "—" "—"

# ------------------------------------------------------------ 7. window ----
note "window: first paint and idle memory, $window_runs starts each under Xvfb"
xvfb-run -a -s "-screen 0 1280x1024x24" "$root/bench/window_runs.sh" "$bin" "$work" "$window_runs" \
  > "$logs/window.txt" 2>> "$logs/window.err" || die "window runs failed (see $logs/window.err)"
window_median() { logged_median "$logs/window.txt" "$1" "$2"; }
bare_ms=$(window_median bare first_paint_ms)
vq_ms=$(window_median velloquin first_paint_ms)
text_ms=$(window_median bare_text first_paint_ms)
bare_kb=$(window_median bare idle_rss_kb)
vq_kb=$(window_median velloquin idle_rss_kb)
r=$(calc '%.4f' "$vq_ms / $bare_ms")
row "\`VelloQuin\` start to first painted window (median of $window_runs)" "$(calc '%.0f ms' "$vq_ms")" \
  "bare Qt window: $(calc '%.0f ms' "$bare_ms")" "$(calc '%.2f×' "$r")" "≤ 1.3×" "$(yes_no "$r <= 1.3")"
row "(context) \`VelloQuin\` against a bare Qt window that draws one line of text" "$(calc '%.0f ms' "$vq_ms")" \
  "bare window with text: $(calc '%.0f ms' "$text_ms")" "$(calc '%.2f×' "$vq_ms / $text_ms")" "—" "—"
vq_mb=$(calc '%.1f' "$vq_kb / 1024")
row "\`VelloQuin\` resident memory when idle" "$vq_mb MB" "bare Qt window: $(calc '%.1f MB' "$bare_kb / 1024")" \
  "$(calc '%.2f×' "$vq_kb / $bare_kb")" "≤ 80 MB" "$(yes_no "$vq_mb <= 80")"

# ------------------------------------------------------------- table ------
note "done; raw figures in $logs"
echo "| figure | value | baseline | ratio | goal | met? |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
