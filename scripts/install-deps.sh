#!/usr/bin/env bash
# Installs the Debian packages VelloQuin needs to build, run and test.
# Idempotent: when everything is present it prints nothing and exits 0.
set -euo pipefail

packages=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev libfontconfig-dev
  libpoppler-cpp-dev
  libcurl4-openssl-dev
  nlohmann-json3-dev
  libgtest-dev libgmock-dev
  libcpp-httplib-dev
  zlib1g-dev
  fonts-dejavu-core
)
# Extras for screenshots, fuzzing and benchmarks: pass --all to get them too.
extras=(xvfb xauth imagemagick clang libclang-rt-14-dev poppler-utils libbenchmark-dev qpdf
  groff fonts-urw-base35 libgs10-common time libxcb-damage0-dev)
if [[ "${1:-}" == "--all" ]]; then packages+=("${extras[@]}"); fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq >/dev/null
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
