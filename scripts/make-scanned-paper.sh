#!/usr/bin/env bash
# Writes an image-only copy of a PDF, every page drawn in grey with no text
# layer left, for manual runs of OCR (the tests make their scanned pages
# themselves at run time; nothing of this is committed):
#   scripts/make-scanned-paper.sh [IN.pdf [OUT.pdf [DPI]]]
# IN defaults to tests/fixtures/sample-paper.pdf, OUT to
# build-fixtures/scanned-paper.pdf, DPI to 300.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fixtures"
in=${1:-$root/tests/fixtures/sample-paper.pdf}
out=${2:-$build/scanned-paper.pdf}
dpi=${3:-300}

cmake -S "$root" -B "$build" -DVELLOQUIN_BUILD_WINDOW=OFF >/dev/null
cmake --build "$build" --target velloquin-scan-pdf -j2 >/dev/null
mkdir -p "$(dirname "$out")"
"$build/bin/velloquin-scan-pdf" "$in" "$out" "$dpi"
ls -l "$out"
