#!/usr/bin/env bash
# Sets everything up and runs all the tests.
#   scripts/test.sh             build with warnings as errors, run every test
#   scripts/test.sh --sanitize  the same under AddressSanitizer + UBSan (leak checks on)
# Prints a line per step; the build and ctest show their own progress lines.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

step() { echo "== $*" >&2; }

step "Checking the Debian packages"
"$root/scripts/install-deps.sh"

flags=(-DVELLOQUIN_WERROR=ON -DBUILD_TESTING=ON)
build="$root/build/test"
if [[ "${1:-}" == "--sanitize" ]]; then
  build="$root/build/sanitize"
  flags+=(-DVELLOQUIN_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug)
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
  export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
else
  # The compiler and linker flags of the Debian package: the tests run what
  # the package ships (scripts/package.sh --from build/test packs this build).
  flags+=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
  source "$root/scripts/debian-build-flags.sh"
fi

step "Configuring the build in $build"
cmake -S "$root" -B "$build" "${flags[@]}" >/dev/null
step "Building everything with its tests (several minutes the first time)"
cmake --build "$build" -j"$(nproc)"
step "Running the tests"
if [[ $(id -u) -eq 0 ]]; then
  echo "   (as root, the two tests whose names end in ..._SkippedAsRoot... are skipped: root reads and writes any file)" >&2
fi
ctest --test-dir "$build" --output-on-failure -j"$(nproc)"
