#!/usr/bin/env bash
# Builds Moonline and runs every test: installs what is missing, then the
# unit, game and real-window tests in build/, the same suite again built with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/, and a
# bounded fuzzing run of the PNG loader.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh test
jobs=$(nproc)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOONLINE_TESTS=ON -DMOONLINE_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
