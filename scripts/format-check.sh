#!/usr/bin/env bash
# Checks that every C++ file of ours is formatted as .clang-format says
# (Debian's clang-format 14). Prints each file and line that differ; exits 1
# when any does. Generated files are left out.
#   scripts/format-check.sh          check
#   scripts/format-check.sh --fix    format them in place
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
command -v clang-format >/dev/null || "$root/scripts/install-deps.sh" --all
mapfile -t files < <(git ls-files '*.cpp' '*.h' | grep -v '^src/text/unicode_tables.cpp$')
if [[ "${1:-}" == "--fix" ]]; then
  clang-format -i "${files[@]}"
else
  echo "== Checking the format of ${#files[@]} files with $(clang-format --version | head -1)" >&2
  clang-format --dry-run -Werror "${files[@]}"
fi
