#!/usr/bin/env bash
# Rebuilds the committed PDF fixtures in tests/fixtures:
#   sample-paper.pdf                 an eight-page paper (from sample-paper.txt) for manual runs and tests
#   encrypted-needs-password.pdf     opens only with the user password "secret"
#   encrypted-owner-password.pdf     has only an owner password: opens and reads without one
# Needs qpdf (scripts/install-deps.sh --all). sample-paper.pdf comes out the same on
# every run; the encrypted files differ (AES-256 keys and salts are random) but
# read the same.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fixtures"
fixtures="$root/tests/fixtures"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$root" -B "$build" -DVELLOQUIN_BUILD_WINDOW=OFF >/dev/null
cmake --build "$build" --target velloquin-write-fixture-pdfs -j2 >/dev/null
"$build/bin/velloquin-write-fixture-pdfs" "$fixtures/sample-paper.txt" "$work"

cp "$work/sample-paper.pdf" "$fixtures/sample-paper.pdf"
qpdf --encrypt secret owner-secret 256 -- \
  "$work/secret-note.pdf" "$fixtures/encrypted-needs-password.pdf"
qpdf --encrypt "" owner-secret 256 --extract=n --modify=none -- \
  "$work/secret-note.pdf" "$fixtures/encrypted-owner-password.pdf"
ls -l "$fixtures"/*.pdf
