# Shell helpers of the bench scripts (bench/run.sh, bench/batch.sh), sourced
# by them. They use the caller's $root, $bin, $work, $logs and die.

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

source "$root/bench/fake_services.sh"

# start_service DELAY_MS CONFIG [EXTRA_INI_LINES]: starts velloquin-fake-service
# and writes a config.ini that points velloquin-cli at it; every run sends
# every request (reuse_summaries = false). Unless EXTRA_INI_LINES say
# otherwise, one chunk request at a time and the essay whole
# (concurrent_requests = 1, stream = false, the defaults these figures were
# first taken with), so that the figures keep their meaning.
start_service() {
  start_fake_service "$logs/service-$1-$RANDOM.out" --delay-ms "$1"
  local extra=${3:-} former=
  [[ "$extra" == *concurrent_requests* ]] || former+=$'concurrent_requests = 1\n'
  [[ "$extra" == *stream* ]] || former+=$'stream = false\n'
  printf '[openai]\napi_key = bench-key\nbase_url = %s\nreuse_summaries = false\n%s%s\n' "$service_url" "$former" \
    "$extra" > "$2"
}
