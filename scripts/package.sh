#!/usr/bin/env bash
# Builds the Debian package from a clean Release build of the programs in
# build/package (CPack's DEB generator; Depends computed by dpkg-shlibdeps)
# and prints the path of velloquin_<version>-<revision>_amd64.deb.
#   scripts/package.sh          build the package
#   scripts/package.sh --lint   build it, then check it with lintian (fails on an error)
# Steps go to standard error, the package's path alone to standard output.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/package"

step() { echo "== $*" >&2; }

step "Checking the Debian packages"
"$root/scripts/install-deps.sh" --package

# Debian's hardening flags, as a package built by dpkg-buildpackage gets them.
cd "$root"
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
CXXFLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CXXFLAGS LDFLAGS

# A compiler cache, where one is installed, makes the clean build a quick one.
if [[ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]] && command -v ccache >/dev/null; then
  export CMAKE_CXX_COMPILER_LAUNCHER=ccache
fi

step "Configuring a clean Release build in $build"
rm -rf "$build"
mkdir -p "$build"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DVELLOQUIN_SYSTEM_LAYOUT=ON -DCMAKE_INSTALL_PREFIX=/usr >"$build/configure.log" 2>&1 || {
  cat "$build/configure.log" >&2
  exit 1
}
step "Building the programs, the man pages and the documentation"
cmake --build "$build" -j"$(nproc)" >&2
step "Making the package"
(cd "$build" && cpack -G DEB) >&2
debs=("$build"/velloquin_*.deb)
[[ -f "${debs[0]}" ]] || { echo "package.sh: error: cpack made no velloquin_*.deb in $build" >&2; exit 1; }
deb=${debs[0]}

if [[ "${1:-}" == "--lint" ]]; then
  step "Checking $deb with lintian"
  lintian --fail-on error --display-info "$deb" >&2
fi
echo "$deb"
