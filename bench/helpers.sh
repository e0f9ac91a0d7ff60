# Shell helpers of the bench scripts (bench/run.sh, bench/batch.sh), sourced
# by them. They use the caller's $bin, $work, $logs and die.

calc() { awk "BEGIN { printf \"$1\", $2 }"; }
# Median of the numbers on standard input, one per line.
median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "nan"; else if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# field NAME LINE: the value of NAME=value in LINE.
field() { sed -n "s/.*\\b$1=\\([^ ]*\\).*/\\1/p" <<< "$2"; }
yes_no() { if awk "BEGIN { exit !($1) }"; then echo yes; else echo no; fi; }

# paper NAME PAGES SEED: makes papers/NAME.pdf once (the source is reproducible).
paper() {
  local pdf=$work/papers/$1.pdf
  if [[ ! -s "$pdf" || "$pdf" -ot "$bin/paper_source" ]]; then
    "$bin/paper_source" --pages "$2" --seed "$3" | groff -k -t -ms -Tpdf -P-e > "$pdf.tmp" 2>> "$logs/groff.log"
    mv "$pdf.tmp" "$pdf"
  fi
  echo "$pdf"
}

# Fake services started here, ended on exit by their ids.
service_pids=()
stop_services() { for pid in "${service_pids[@]}"; do kill "$pid" 2> /dev/null || true; done; }
trap stop_services EXIT

# start_service DELAY_MS CONFIG [EXTRA_INI_LINE]: starts velloquin-fake-service
# and writes a config.ini that points velloquin-cli at it.
start_service() {
  local out=$logs/service-$1-$RANDOM.out
  "$bin/velloquin-fake-service" --delay-ms "$1" > "$out" 2>&1 &
  service_pids+=($!)
  local url=""
  for _ in $(seq 100); do
    url=$(sed -n 's/^listening on \(http[^ ]*\)$/\1/p' "$out")
    [[ -n "$url" ]] && break
    sleep 0.05
  done
  [[ -n "$url" ]] || die "velloquin-fake-service did not start (see $out)"
  printf '[openai]\napi_key = bench-key\nbase_url = %s\n%s\n' "$url" "${3:-}" > "$2"
}
