#!/usr/bin/env bash
# bench/pacing.sh [BUILD_DIR]: the default settings and the pacing by the
# service's rate limits, against velloquin-fake-service. Prints one Markdown
# table:
#
# - Defaults: the 23-chunk paper of bench/run.sh at 1 s per request, with
#   the defaults (config.ini names neither concurrent_requests nor stream)
#   against the former ones (concurrent_requests = 1, stream = false). The
#   service answers a streamed request in the same second as a whole one
#   (--piece-ms 0), as the service's own stream takes no longer than its
#   answer. Median of PACING_RUNS (default 3) of each, alternating; the two
#   essays are compared.
# - Limits: ten papers of 12 to 21 pages with --jobs 4 against a service
#   limited to PACING_TPM tokens (default 40000) per "minute", answering after
#   PACING_DELAY_MS (default 500). The minute lasts PACING_MINUTE_MS (default
#   6000), so the batch meets its limit as often as it would over about eight
#   real minutes in under one; an answer takes a twelfth of that minute.
#   Tokens answered: the tokens the service charged (characters ÷ 4 +
#   max_tokens) for the requests it let through. Two figures: per minute over
#   the batch's wall time against the limit (the batch starts with a whole
#   minute's budget, which lifts this one), and against what the limit
#   allowed over the batch (that first budget plus the refill). Also the 429s'
#   share of the chat requests and whether every paper's essay was written.
# - The same batch against the same service without the x-ratelimit-*
#   headers (--no-limit-headers): the client sees only the 429s.
#
# Builds Release in BUILD_DIR (default build-bench at the top of the source
# tree; the same as bench/run.sh). The machine may be shared: look at
# `uptime` first, and run the script twice.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$(realpath -m "${1:-$root/build-bench}")
work=$build/bench-work/pacing
bin=$build/bin
logs=$work/logs
runs=${PACING_RUNS:-3}
tpm=${PACING_TPM:-40000}
minute_ms=${PACING_MINUTE_MS:-6000}
limited_delay_ms=${PACING_DELAY_MS:-500}
mkdir -p "$work/papers" "$logs"
export XDG_DATA_HOME=$work/data

note() { printf '[pacing] %s\n' "$*" >&2; }
die() { note "error: $*"; exit 1; }

note "building Release in $build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELLOQUIN_BENCH=ON -DBUILD_TESTING=ON \
  -DVELLOQUIN_SANITIZE=OFF -DVELLOQUIN_WERROR=OFF > "$logs/configure.log" 2>&1 ||
  { tail -20 "$logs/configure.log" >&2; die "configure failed"; }
cmake --build "$build" -j2 --target velloquin-cli velloquin-pdf-text velloquin-fake-service paper_source \
  process_timer pdf_text_bench > "$logs/build.log" 2>&1 ||
  { grep -E 'error' "$logs/build.log" | head -20 >&2; die "build failed"; }

source "$root/bench/helpers.sh"

rows=()
row() { rows+=("| $1 | $2 | $3 | $4 | $5 | $6 |"); }

# config FILE [LINES...]: a config.ini for the service last started; every
# request is sent (no journal, no reuse).
config() {
  local file=$1
  shift
  printf '[openai]\napi_key = bench-key\nbase_url = %s\nreuse_summaries = false\njournal = off\n' "$service_url" > "$file"
  for line; do printf '%s\n' "$line" >> "$file"; done
}

# ------------------------------------------------------------ defaults ----
paper23=$(paper chunks-23 50 23)
chunks=$("$bin/pdf_text_bench" chunks "$paper23")
note "load before: $(uptime)"
note "defaults against concurrent_requests = 1, stream = false: $chunks chunks, 1 s per request"
start_fake_service "$logs/service-defaults.out" --delay-ms 1000 --piece-ms 0
config "$work/defaults.ini"
config "$work/former.ini" "concurrent_requests = 1" "stream = false"
# single NAME CONFIG: one run of the 23-chunk paper; prints its wall seconds.
single() {
  local line
  line=$("$bin/process_timer" --stdout "$logs/$1.out" --stderr "$logs/$1.err" -- \
    "$bin/velloquin-cli" --config "$2" "$paper23")
  [[ $(field status "$line") == 0 ]] || die "$1 failed (see $logs/$1.err)"
  field wall_s "$line"
}
new_times=()
old_times=()
for ((r = 0; r < runs; r++)); do
  new_times+=("$(single defaults-$r "$work/defaults.ini")")
  old_times+=("$(single former-$r "$work/former.ini")")
done
new_s=$(printf '%s\n' "${new_times[@]}" | median)
old_s=$(printf '%s\n' "${old_times[@]}" | median)
note "defaults ${new_times[*]} s; former ${old_times[*]} s"
same=no
cmp -s "$logs/defaults-0.out" "$logs/former-0.out" && same=yes
r=$(calc '%.4f' "$new_s / $old_s")
row "$chunks chunks, 1 s per request, default settings: wall time (same essay: $same)" "$(calc '%.2f s' "$new_s")" \
  "\`concurrent_requests = 1\`, \`stream = false\`: $(calc '%.2f s' "$old_s")" "$(calc '%.2f×' "$r")" "≤ 0.35×" \
  "$(yes_no "$r <= 0.35")"

# -------------------------------------------------------------- limits ----
papers=()
for i in $(seq 0 9); do papers+=("$(paper "limited-$i" $((12 + i)) $((300 + i)))"); done

# limited_batch NAME [SERVICE OPTIONS...]: the ten papers with --jobs 4 and
# default settings against a limited service; sets wall, tokens, answered,
# refused and written.
limited_batch() {
  local name=$1 line
  shift
  start_fake_service "$logs/service-$name.out" --delay-ms "$limited_delay_ms" --piece-ms 0 \
    --tokens-per-minute "$tpm" --minute-ms "$minute_ms" "$@"
  config "$work/$name.ini"
  rm -rf "$work/out-$name"
  line=$("$bin/process_timer" --stderr "$logs/$name.err" -- \
    "$bin/velloquin-cli" --config "$work/$name.ini" --output-dir "$work/out-$name" --jobs 4 "${papers[@]}")
  wall=$(field wall_s "$line")
  answered=$(awk '$1 == "limited" && $3 == 200 { n++ } END { print n + 0 }' "$logs/service-$name.out")
  refused=$(awk '$1 == "limited" && $3 == 429 { n++ } END { print n + 0 }' "$logs/service-$name.out")
  tokens=$(awk '$1 == "limited" && $3 == 200 { t += $4 } END { print t + 0 }' "$logs/service-$name.out")
  written=$(find "$work/out-$name" -name '*.txt' -size +0 2> /dev/null | wc -l)
  note "$name: $(field status "$line") status, $wall s, $answered answered, $refused refused, $tokens tokens, $written essays"
}

# limit_rows LABEL: the rows of the batch last run.
limit_rows() {
  local minutes per_minute allowed share
  minutes=$(calc '%.4f' "$wall * 1000 / $minute_ms")
  per_minute=$(calc '%.0f' "$tokens / $minutes")
  allowed=$(calc '%.0f' "$tpm * (1 + $minutes)")
  share=$(calc '%.1f' "100 * $refused / ($answered + $refused)")
  row "$1: tokens answered per minute over the batch ($(calc '%.1f' "$wall") s = $(calc '%.1f' "$minutes") minutes of $minute_ms ms)" \
    "$per_minute" "limit $tpm" "$(calc '%.0f%%' "100 * $per_minute / $tpm")" "≥ 85 %" \
    "$(yes_no "$per_minute >= 0.85 * $tpm")"
  row "$1: tokens answered against what the limit allowed over the batch" "$tokens" \
    "$allowed (a first minute's budget, then $tpm a minute)" "$(calc '%.0f%%' "100 * $tokens / $allowed")" "" ""
  row "$1: answers that are 429s; essays written" "$refused of $((answered + refused)) ($share %); $written of ${#papers[@]}" \
    "" "" "≤ 2 %, every paper" "$(yes_no "$share <= 2 && $written == ${#papers[@]}")"
}

note "ten papers, --jobs 4, $tpm tokens per $minute_ms ms, $limited_delay_ms ms per request"
limited_batch paced
limit_rows "ten papers, \`--jobs 4\`, paced by the headers"
limited_batch unpaced --no-limit-headers
limit_rows "the same without the headers (429s only)"
note "load after: $(uptime)"

echo "| Figure | Measured | Baseline | Ratio | Goal | Met |"
echo "|---|---|---|---|---|---|"
printf '%s\n' "${rows[@]}"
