#!/usr/bin/env bash
# Sets everything up and starts VelloQuin: installs what is missing, builds,
# puts config.ini and logo.png beside the program and starts it. Prints a line
# per step; the build shows its own progress lines (also kept in
# build/release/build.log).
# Without a graphical session it builds only velloquin-cli (the build then
# holds no window program), says once where it is and what to use instead,
# and exits 0.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/release"
bin="$build/bin"

step() { echo "== $*" >&2; }

# The check VelloQuin itself makes before it opens a window.
graphical=1
if [[ "$(uname -s)" == Linux && -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" && -z "${QT_QPA_PLATFORM:-}" ]]; then
  graphical=0
fi
targets=(velloquin-cli velloquin-man-pages)
window=OFF
if [[ $graphical -eq 1 ]]; then
  targets+=(VelloQuin)
  window=ON
fi

step "Checking the Debian packages"
"$root/scripts/install-deps.sh"
mkdir -p "$build"
log="$build/build.log"
step "Configuring the build in $build"
if ! cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF -DVELLOQUIN_BUILD_WINDOW=$window \
  >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "start.sh: error: configuring the build failed; the whole log is in $log" >&2
  exit 1
fi
step "Building ${targets[*]} (a few minutes the first time)"
if ! cmake --build "$build" -j"$(nproc)" --target "${targets[@]}" 2>&1 | tee -a "$log"; then
  echo "start.sh: error: the build failed; the whole log is in $log" >&2
  exit 1
fi

cp -n "$root/resources/config.ini" "$bin/config.ini"
cp "$root/resources/logo.png" "$bin/logo.png"
if grep -Eq '^[[:space:]]*api_key[[:space:]]*[=:][[:space:]]*$' "$bin/config.ini"; then
  echo "Note: put your API key into $bin/config.ini (api_key = ...) before summarizing." >&2
fi
if [[ $graphical -eq 0 ]]; then
  echo "No graphical session (neither DISPLAY nor WAYLAND_DISPLAY is set), so the window cannot open." >&2
  echo "Use the command line instead: $bin/velloquin-cli PAPER.pdf (--help lists the rest)." >&2
  echo "To have it on PATH (in ~/.local/bin): cmake --install $build --prefix ~/.local" >&2
  exit 0
fi
echo "The window:       $bin/VelloQuin" >&2
echo "The command line: $bin/velloquin-cli" >&2
echo "To have both on PATH (in ~/.local/bin): cmake --install $build --prefix ~/.local" >&2
step "Starting VelloQuin"
exec "$bin/VelloQuin" "$@"
