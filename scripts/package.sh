#!/usr/bin/env bash
# Builds the Debian package from a clean Release build of the programs in
# build/package (CPack's DEB generator; Depends computed by dpkg-shlibdeps)
# and prints the path of velloquin_<version>-<revision>_amd64.deb.
#   scripts/package.sh                 build the package
#   scripts/package.sh --lint          build it, then check it with lintian (fails on an error)
#   scripts/package.sh --from DIR      pack the build in DIR instead of building afresh
#                                      (CI packs build/test, made with the same flags)
# Steps go to standard error, the package's path alone to standard output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/package"
lint=false
from=""
while [[ $# -gt 0 ]]; do
  case "$1" in
    --lint) lint=true ;;
    --from)
      [[ $# -ge 2 ]] || { echo "package.sh: error: --from needs a build folder" >&2; exit 2; }
      from=$(cd "$2" && pwd)
      shift ;;
    *) echo "usage: scripts/package.sh [--lint] [--from BUILD_DIR]" >&2; exit 2 ;;
  esac
  shift
done

step() { echo "== $*" >&2; }

step "Checking the Debian packages"
"$root/scripts/install-deps.sh" --package

# Debian's hardening flags, as a package built by dpkg-buildpackage gets them.
cd "$root"
source "$root/scripts/debian-build-flags.sh"

# A compiler cache, where one is installed, makes the clean build a quick one.
if [[ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]] && command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

cached() { sed -n "s/^$1:[A-Z]*=//p" "$from/CMakeCache.txt"; }

if [[ -n "$from" ]]; then
  # The build's own layout and prefix come back once it is packed.
  [[ -f "$from/CMakeCache.txt" ]] || { echo "package.sh: error: $from holds no configured build" >&2; exit 1; }
  build=$from
  layout=$(cached VELLOQUIN_SYSTEM_LAYOUT)
  prefix=$(cached CMAKE_INSTALL_PREFIX)
  restore() {
    cmake -S "$root" -B "$build" -DVELLOQUIN_SYSTEM_LAYOUT="${layout:-OFF}" \
      -DCMAKE_INSTALL_PREFIX="${prefix:-/usr/local}" >/dev/null
  }
  trap restore EXIT
  step "Configuring the build in $build for the system's layout"
  rm -f "$build"/velloquin_*.deb
  cmake -S "$root" -B "$build" -DVELLOQUIN_SYSTEM_LAYOUT=ON -DCMAKE_INSTALL_PREFIX=/usr >"$build/configure.log" 2>&1 || {
    cat "$build/configure.log" >&2
    exit 1
  }
else
  step "Configuring a clean Release build in $build"
  rm -rf "$build"
  mkdir -p "$build"
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
    -DVELLOQUIN_SYSTEM_LAYOUT=ON -DCMAKE_INSTALL_PREFIX=/usr >"$build/configure.log" 2>&1 || {
    cat "$build/configure.log" >&2
    exit 1
  }
fi
step "Building the programs, the man pages and the documentation"
cmake --build "$build" -j"$(nproc)" >&2
step "Making the package"
(cd "$build" && cpack -G DEB) >&2
debs=("$build"/velloquin_*.deb)
[[ -f "${debs[0]}" ]] || { echo "package.sh: error: cpack made no velloquin_*.deb in $build" >&2; exit 1; }
deb=${debs[0]}

if $lint; then
  step "Checking $deb with lintian"
  lintian --fail-on error --display-info "$deb" >&2
fi
echo "$deb"
