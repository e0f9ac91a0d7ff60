#!/usr/bin/env bash
# Sets everything up and starts VelloQuin: installs what is missing, builds,
# puts config.ini and logo.png beside the program and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target VelloQuin velloquin-cli >/dev/null

bin="$build/bin"
cp -n "$root/resources/config.ini" "$bin/config.ini"
cp "$root/resources/logo.png" "$bin/logo.png"
if grep -Eq '^[[:space:]]*api_key[[:space:]]*[=:][[:space:]]*$' "$bin/config.ini"; then
  echo "Note: put your API key into $bin/config.ini (api_key = ...) before summarizing." >&2
fi
exec "$bin/VelloQuin" "$@"
