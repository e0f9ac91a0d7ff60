#!/usr/bin/env bash
# Installs the Debian packages VelloQuin needs to build, run and test.
# Idempotent: when everything is present it prints nothing and exits 0.
# Without root and without sudo it prints the apt-get command for root to run
# and exits 1.
set -euo pipefail

# ca-certificates: https needs the certificate authorities, which
# --no-install-recommends would otherwise leave out on a minimal system.
packages=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev libfontconfig-dev
  libpoppler-cpp-dev
  libtesseract-dev tesseract-ocr-eng
  libcurl4-openssl-dev ca-certificates
  nlohmann-json3-dev
  libsqlite3-dev libssl-dev
  libsecret-1-dev gnome-keyring libsecret-tools dbus dbus-daemon
  libgtest-dev libgmock-dev
  libcpp-httplib-dev
  zlib1g-dev
  fonts-dejavu-core
)
# What scripts/package.sh needs to build and check the Debian package: pass
# --package (dpkg-shlibdeps and dpkg-buildflags are in dpkg-dev).
packaging=(dpkg-dev lintian)
# Extras for screenshots, fuzzing, benchmarks and trying the package in a
# fresh root (scripts/package-test.sh): pass --all to get them too.
extras=(xvfb xauth imagemagick clang clang-format libclang-rt-14-dev poppler-utils libbenchmark-dev qpdf
  groff fonts-urw-base35 libgs10-common time libxcb-damage0-dev sqlite3 tesseract-ocr debootstrap)
case "${1:-}" in
  --package) packages+=("${packaging[@]}") ;;
  --all) packages+=("${packaging[@]}" "${extras[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

install=(apt-get install -y --no-install-recommends "${missing[@]}")
sudo_cmd=()
if [[ $(id -u) -ne 0 ]]; then
  if ! command -v sudo >/dev/null; then
    echo "install-deps.sh: error: Debian packages are missing (${#missing[@]}) and installing them needs root," \
         "but there is no sudo here; as root, run:" >&2
    echo "  apt-get update && ${install[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
# apt-get prints a line per step (packages fetched, unpacked, set up).
echo "== Installing ${#missing[@]} Debian packages: ${missing[*]}" >&2
echo "== apt-get update" >&2
"${sudo_cmd[@]}" apt-get update
echo "== ${install[*]}" >&2
"${sudo_cmd[@]}" "${install[@]}"
