#!/usr/bin/env bash
# bench/ocr.sh [BUILD_DIR]: the OCR figures. Builds in Release with the
# benchmark programs, makes the papers (never stored) and prints:
#
# - OCR speed: velloquin-pdf-text --ocr=eng on a 10-page scanned paper (its
#   own threads, one per core, OMP_THREAD_LIMIT=1 as the program sets it),
#   against the tesseract command reading the same pages one at a time, as
#   drawn by the reader (ocr_bench render), with its default OpenMP threads
#   and with OMP_THREAD_LIMIT=1; pages per second of wall time, median of
#   OCR_RUNS (default 3) alternating rounds. The reader's time includes
#   opening the PDF and drawing the pages; tesseract's does not.
# - Memory: peak resident memory of the reader on a 50-page scanned paper.
# - Text papers: velloquin-pdf-text on a 10-page paper with a text layer,
#   with --ocr=eng and without, alternating, median of TEXT_RUNS (default 31).
#
# Needs tesseract-ocr (scripts/install-deps.sh --all). The machine is shared:
# look at the load (printed first and last) and run it twice.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
work=$build/bench-work/ocr
bin=$build/bin
ocr_runs=${OCR_RUNS:-3}
text_runs=${TEXT_RUNS:-31}
mkdir -p "$work/pages"

note() { printf '[ocr bench] %s\n' "$*" >&2; }
command -v tesseract > /dev/null || { note "tesseract not found: scripts/install-deps.sh --all"; exit 1; }
note "load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELLOQUIN_BENCH=ON -DBUILD_TESTING=ON \
  -DVELLOQUIN_BUILD_WINDOW=OFF -DVELLOQUIN_SANITIZE=OFF -DVELLOQUIN_WERROR=OFF > "$work/configure.log" 2>&1
cmake --build "$build" -j2 --target velloquin-pdf-text ocr_bench process_timer > "$work/build.log" 2>&1

"$bin/ocr_bench" papers "$root/tests/fixtures/sample-paper.txt" "$work"
rm -f "$work"/pages/*.pgm
"$bin/ocr_bench" render "$work/scanned-10.pdf" "$work/pages"
pages=$(ls "$work"/pages/*.pgm | wc -l)

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<< "$2"; }
timed() { "$bin/process_timer" -- "$@"; }
now() { date +%s.%N; }

# One page after the other, as a user runs the command.
tesseract_pages() {
  local start
  start=$(now)
  for page in "$work"/pages/*.pgm; do env "$@" tesseract "$page" - > /dev/null 2>&1; done
  awk -v s="$start" -v e="$(now)" 'BEGIN { printf "%.3f", e - s }'
}

: > "$work/reader.txt"; : > "$work/tess.txt"; : > "$work/tess1.txt"
for ((round = 1; round <= ocr_runs; round++)); do
  line=$(timed env OMP_THREAD_LIMIT=1 "$bin/velloquin-pdf-text" --ocr=eng "$work/scanned-10.pdf")
  [[ $(field status "$line") == 0 ]] || { note "reader failed: $line"; exit 1; }
  field wall_s "$line" >> "$work/reader.txt"
  tesseract_pages -u OMP_THREAD_LIMIT >> "$work/tess.txt"; echo >> "$work/tess.txt"
  tesseract_pages OMP_THREAD_LIMIT=1 >> "$work/tess1.txt"; echo >> "$work/tess1.txt"
  note "round $round: reader $(tail -1 "$work/reader.txt") s, tesseract $(tail -1 "$work/tess.txt") s, tesseract OMP_THREAD_LIMIT=1 $(tail -1 "$work/tess1.txt") s"
done
reader_s=$(median < "$work/reader.txt")
tess_s=$(median < "$work/tess.txt")
tess1_s=$(median < "$work/tess1.txt")

line=$(timed env OMP_THREAD_LIMIT=1 "$bin/velloquin-pdf-text" --ocr=eng "$work/scanned-50.pdf")
memory_mb=$(awk -v k="$(field max_rss_kb "$line")" 'BEGIN { printf "%.0f", k / 1024 }')
memory_s=$(field wall_s "$line")

: > "$work/off.txt"; : > "$work/on.txt"
for ((round = 1; round <= text_runs; round++)); do
  field wall_s "$(timed env OMP_THREAD_LIMIT=1 "$bin/velloquin-pdf-text" "$work/text-10.pdf")" >> "$work/off.txt"
  field wall_s "$(timed env OMP_THREAD_LIMIT=1 "$bin/velloquin-pdf-text" --ocr=eng "$work/text-10.pdf")" >> "$work/on.txt"
done
off_s=$(median < "$work/off.txt")
on_s=$(median < "$work/on.txt")

awk -v p="$pages" -v r="$reader_s" -v t="$tess_s" -v t1="$tess1_s" -v m="$memory_mb" -v ms="$memory_s" \
    -v off="$off_s" -v on="$on_s" 'BEGIN {
  printf "| figure | ours | baseline | ratio |\n|---|---|---|---|\n"
  printf "| OCR, %d scanned pages (pages/s) | %.2f | tesseract command %.2f | %.2fx |\n", p, p / r, p / t, t / r
  printf "| OCR, same, tesseract with OMP_THREAD_LIMIT=1 (pages/s) | %.2f | %.2f | %.2fx |\n", p / r, p / t1, t1 / r
  printf "| reader peak memory, 50 scanned pages | %d MB (%.0f s) | limit 1024 MB | |\n", m, ms
  printf "| 10-page text paper, reader wall time | ocr on %.1f ms | ocr off %.1f ms | %.3fx |\n", on * 1000, off * 1000, on / off
}'
note "load: $(cut -d' ' -f1-3 /proc/loadavg)"
