#!/usr/bin/env bash
# Builds the libFuzzer targets with clang in build-fuzz and runs each for
# SECONDS (default 60), starting from the seeds in fuzz/corpus/<target>.
# New inputs collect in build-fuzz/corpus/<target>; a crash, hang or leak is
# saved in build-fuzz/artifacts/<target>/ and makes the script fail.
#   scripts/fuzz.sh [SECONDS] [TARGET...]
# Needs clang and libclang-rt-14-dev (scripts/install-deps.sh --all).
set -euo pipefail

"$(dirname "$0")/install-deps.sh" --all
seconds=${1:-60}
shift || true
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-fuzz"
targets=("$@")
[[ ${#targets[@]} -gt 0 ]] || targets=(fuzz_text_preparation fuzz_pdf_text fuzz_ini_reader fuzz_chat_answer)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DVELLOQUIN_FUZZ=ON -DBUILD_TESTING=OFF \
  -DVELLOQUIN_BUILD_WINDOW=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target "${targets[@]}" >/dev/null

failed=()
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  corpus="$build/corpus/$name"
  artifacts="$build/artifacts/$name/"
  mkdir -p "$corpus" "$artifacts"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$artifacts" -print_final_stats=1)
  # poppler (not instrumented, not ours) may take long on some inputs: a slow
  # unit there is not a fault of ours, so it gets a wider bound.
  [[ "$name" == pdf_text ]] && options+=(-dict="$root/fuzz/pdf.dict" -max_len=65536 -timeout=60)
  echo "== $target for ${seconds}s" >&2
  if ! "$build/bin/$target" "${options[@]}" "$corpus" "$root/fuzz/corpus/$name" 2>"$build/$target.log"; then
    failed+=("$target")
    tail -n 40 "$build/$target.log" >&2
  else
    grep -E "stat::number_of_executed_units|cov:" "$build/$target.log" | tail -n 2 >&2 || true
  fi
done

if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzing found faults in: ${failed[*]} (inputs in $build/artifacts)" >&2
  exit 1
fi
echo "no faults found" >&2
