#!/usr/bin/env bash
# Builds the capture and acceleration tests with ThreadSanitizer in a build
# directory of their own and runs them (the 10 000-cycle stress test
# included). The system tests need root for the network namespaces.
#   usage: tests/system/app/tsan_acceleration.sh [build-dir]
set -euo pipefail
src=$(cd "$(dirname "$0")/../../.." && pwd)
build=${1:-$src/../build-tsan}
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DBRV_SANITIZE=thread >/dev/null
cmake --build "$build" --target rawsocket_capture_test acceleration_period_test \
  acceleration_worker_test acceleration_switch_test -j2
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}"
"$build/tests/acceleration_worker_test"
"$build/tests/acceleration_switch_test"
"$build/tests/rawsocket_capture_test"
"$build/tests/acceleration_period_test"
