#!/usr/bin/env bash
# Builds the settings file fuzzer with clang (libFuzzer, ASan, UBSan) in a
# build folder of its own and runs it for a bounded time (default 60 s).
# Prints the number of executions; exits non-zero when the fuzzer found a
# fault or the build failed.
#   tests/fuzz/run-ini-fuzz.sh [seconds] [build-dir]
set -euo pipefail

seconds=${1:-60}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
build_dir=${2:-$source_dir/../build-ini-fuzz}
jobs=${BRV_JOBS:-2}

cmake -S "$source_dir" -B "$build_dir" -G Ninja \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DBRV_BUILD_FUZZ=ON -DBRV_BUILD_TESTS=OFF >/dev/null
cmake --build "$build_dir" --target ini_fuzz -j"$jobs"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus"
# Seeds: a settings file as the program writes it, and one with the usual
# troubles (CRLF, duplicates, an open header, no final newline).
printf '[main]\nalwaysontop=0\nidleseconds=10\n\n[log]\nmbdelete=1\nlogtype=0\nlogfile=\n' \
  >"$work/corpus/written"
printf '; c\r\n[Log]\r\nLogType = 9\r\nlogtype=2\r\n[list\r\nbs=7x\r\n[log]\r\nlogfile=/tmp/\xc3\xa9' \
  >"$work/corpus/troubles"

cd "$work"
status=0
"$build_dir/tests/fuzz/ini_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
  -rss_limit_mb=2048 "$work/corpus" >"$work/log" 2>&1 || status=$?
executions=$(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$work/log" | grep -o '[0-9]*$' || true)
if [[ $status -ne 0 ]]; then
  tail -n 60 "$work/log"
  mkdir -p "$build_dir/crashes"
  cp -f "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$build_dir/crashes/" 2>/dev/null || true
  echo "ini_fuzz FAILED after ${executions:-?} executions (inputs kept in $build_dir/crashes)"
  exit "$status"
fi
tail -n 12 "$work/log"
echo "ini_fuzz: ${executions:-?} executions in ${seconds} s, no fault found"
