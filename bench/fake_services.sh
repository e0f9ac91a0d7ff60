# Sourced by the bench scripts (needs $bin and a die function): fake services
# started in the background and ended on exit by their ids.
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/fake-service-url.sh"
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
  service_url=$(fake_service_url "$out") || die "velloquin-fake-service did not start (see $out)"
}
