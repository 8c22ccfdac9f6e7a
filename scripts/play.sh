#!/usr/bin/env bash
# Builds Moonline and starts it: installs what is missing, builds into
# build/, makes the assets in build/data and runs the game from build/.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh play
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOONLINE_TESTS=OFF -DMOONLINE_BENCH=OFF
cmake --build build -j"$(nproc)" --target moonline
cd build
exec ./moonline
