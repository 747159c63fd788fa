#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# and runs the whole test suite under CTest; then builds it optimised without sanitizers and
# runs it again (the record heap and the kept scratch mappings are only used there).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
build=${BONTARO_TEST_BUILD:-build/asan}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug -DBONTARO_SANITIZE=ON >/dev/null
cmake --build "$build" -j "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
ctest --test-dir "$build" --output-on-failure -j "$(nproc)" --timeout 600

release=${BONTARO_RELEASE_TEST_BUILD:-build/release-tests}
cmake -S . -B "$release" -DCMAKE_BUILD_TYPE=Release -DBONTARO_SANITIZE=OFF >/dev/null
cmake --build "$release" -j "$(nproc)"
ctest --test-dir "$release" --output-on-failure -j "$(nproc)" --timeout 600
