#!/usr/bin/env bash
# Builds Moonline and starts it: installs what is missing, builds into
# build/ everything an install takes (the game, its assets in build/data,
# the icons, the manual page and the changelog) and runs the game from
# build/.
#
#   scripts/play.sh                builds and plays
#   scripts/play.sh --build-only   builds and stops
#
# MOONLINE_BUILD_DIR names another build folder than build/ (the install
# tests build in one of their own).
set -euo pipefail
cd "$(dirname "$0")/.."
case ${1:-} in
  '') start=yes ;;
  --build-only) start=no ;;
  *) echo "usage: scripts/play.sh [--build-only]" >&2; exit 2 ;;
esac
build=${MOONLINE_BUILD_DIR:-build}
scripts/install-deps.sh play
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOONLINE_TESTS=OFF -DMOONLINE_BENCH=OFF
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
[ "$start" = yes ] || exit 0
cd "$build"
exec ./moonline
