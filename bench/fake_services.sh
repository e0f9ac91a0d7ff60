# Sourced by the bench scripts (needs $bin and a die function): fake services
# started in the background and ended on exit by their ids.
service_pids=()
stop_services() { for pid in "${service_pids[@]}"; do kill "$pid" 2> /dev/null || true; done; }
trap stop_services EXIT

# start_fake_service LOG [OPTIONS...]: starts velloquin-fake-service with
# OPTIONS, its output in LOG; sets service_url to its base URL.
start_fake_service() {
  local out=$1
  shift
  "$bin/velloquin-fake-service" "$@" > "$out" 2>&1 &
  service_pids+=($!)
  service_url=""
  for _ in $(seq 100); do
    # The service may not have opened its output yet.
    service_url=$(sed -n 's/^listening on \(http[^ ]*\)$/\1/p' "$out" 2> /dev/null || true)
    [[ -n "$service_url" ]] && return 0
    sleep 0.05
  done
  die "velloquin-fake-service did not start (see $out)"
}
