#!/bin/sh
# fuzz/run.sh [SECONDS]
#
# Builds the libFuzzer targets with clang under AddressSanitizer and
# UndefinedBehaviorSanitizer in build/fuzz, then runs each for SECONDS
# seconds (30 by default) on a fresh copy of its seed corpus from
# fuzz/corpus/<target>/. Whatever a run finds (crash, leak, time-out,
# broken invariant) is left in build/fuzz/fuzz-runs/<target>/ and makes the
# script exit with 1 once every target has had its turn. JOBS, when set,
# is how many compile jobs the build runs at once (all cores otherwise).
set -eu

seconds=${1:-30}
case $seconds in
  '' | *[!0-9]*)
    echo "usage: $0 [SECONDS]" >&2
    exit 2
    ;;
esac

root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/fuzz
runs=$build/fuzz-runs
targets="fuzz_frame_parser fuzz_dialects fuzz_weight_reader fuzz_confirmed_reading
fuzz_call_parser fuzz_utf fuzz_component_calls"

CC=clang CXX=clang++ cmake -S "$root" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCORVANE_FUZZ=ON \
  -DCORVANE_SANITIZE=address,undefined \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link \
  -DCORVANE_WERROR=ON
cmake --build "$build" -j "${JOBS:-$(nproc)}" --target corvane_fuzzers

failed=""
for target in $targets; do
  work=$runs/$target
  rm -rf "$work"
  mkdir -p "$work/corpus"
  cp "$root/fuzz/corpus/$target/"* "$work/corpus/"
  echo "== $target: $seconds s"
  # No input of these targets takes more than milliseconds: ten seconds is
  # a hang.
  if (cd "$work" && "$build/bin/$target" -max_total_time="$seconds" \
        -timeout=10 -print_final_stats=1 -artifact_prefix="$work/" \
        corpus >"$work/log.txt" 2>&1); then
    grep -E '^#[0-9]+[[:space:]]+DONE' "$work/log.txt" | tail -n 1 || true
  else
    failed="$failed $target"
    echo "$target FAILED, see $work/log.txt:" >&2
    grep -E 'invariant broken|ERROR:|SUMMARY:|Test unit written' \
      "$work/log.txt" >&2 || tail -n 20 "$work/log.txt" >&2
  fi
done

if [ -n "$failed" ]; then
  echo "fuzzing found problems in:$failed" >&2
  exit 1
fi
echo "no target found a problem in $seconds s each"
