#!/usr/bin/env bash
# Takes the README's two screenshots again: docs/play.png, a game under way,
# and docs/gameover.png, its game-over screen. The game runs in a real X
# server of its own (Xvfb with openbox), steered through XTEST, exactly as
# the end-to-end tests run it. Installs what is missing and builds the game
# first, into build/ or the build directory given.
#
#   scripts/screenshots.sh [build-directory]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
scripts/install-deps.sh test
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOONLINE_TESTS=OFF -DMOONLINE_BENCH=OFF
cmake --build "$build" -j"$(nproc)" --target moonline moonline_data
# Debian's own Python, which has python3-pil and python3-numpy, before any other.
python=/usr/bin/python3
[ -x "$python" ] || python=python3
"$python" -B tests/e2e/screenshots.py --moonline "$build/moonline" --data "$build/data" --out docs
