# Sourced by the scripts that start velloquin-fake-service in the background.
# fake_service_url LOG: waits up to 5 s for the service's first line
# "listening on URL" in LOG (it may not have opened LOG yet) and prints URL;
# returns 1 when the line never comes.
fake_service_url() {
  local url
  for _ in $(seq 100); do
    url=$(sed -n 's/^listening on \(http[^ ]*\)$/\1/p' "$1" 2>/dev/null || true)
    [[ -n "$url" ]] && { echo "$url"; return 0; }
    sleep 0.05
  done
  return 1
}
