#!/usr/bin/env bash
# Sets everything up and starts VelloQuin: installs what is missing, builds,
# puts config.ini and logo.png beside the program and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"

"$root/scripts/install-deps.sh"
mkdir -p "$build"
log="$build/build.log"
if ! { cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF &&
       cmake --build "$build" -j"$(nproc)" --target VelloQuin velloquin-cli; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "The build failed; the whole log is in $log" >&2
  exit 1
fi

bin="$build/bin"
cp -n "$root/resources/config.ini" "$bin/config.ini"
cp "$root/resources/logo.png" "$bin/logo.png"
if grep -Eq '^[[:space:]]*api_key[[:space:]]*[=:][[:space:]]*$' "$bin/config.ini"; then
  echo "Note: put your API key into $bin/config.ini (api_key = ...) before summarizing." >&2
fi
exec "$bin/VelloQuin" "$@"
