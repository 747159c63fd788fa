#!/usr/bin/env bash
# The main job: installs what is missing, builds the Release configuration in build/release
# and runs `bontaro demo` on its embedded SQLite example database. Extra arguments go to the
# demo command (for example --db PATH).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)" --target bontaro_tool
./build/release/tools/bontaro/bontaro demo "$@"
