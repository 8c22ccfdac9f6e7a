#!/usr/bin/env bash
# Builds Moonline for 64-bit Windows: moonline.exe, one static program that
# needs only Windows' own DLLs, and a zip for players (moonline.exe, data\
# with the ten assets, a short README).
#
#   scripts/build-windows.sh [--test]
#
# 1. Installs the cross compiler, Wine and the rest (scripts/install-deps.sh
#    windows: as root with apt-get, otherwise it prints the sudo line).
# 2. Fetches the sources of SDL2 and libpng from Debian (apt-get source,
#    through a private apt list in build-windows/apt made from this machine's
#    own deb entries, so nothing in /etc changes: scripts/lib/debian-sources.sh)
#    and cross-builds them static
#    into build-windows/deps. Both are kept: later runs skip this step.
# 3. Paints the assets with the native asset maker (build/data, build/icons).
# 4. Cross-builds the game and its tests in build-windows/game with
#    cmake/toolchains/mingw-w64-x86_64.cmake, and packs build-windows/game/moonline-<version>-windows.zip
#    (the version is project()'s, in CMakeLists.txt).
# With --test it then runs the Windows tests under Wine (CTest).
# MOONLINE_WERROR=ON makes warnings in our own code fatal (the test command
# sets it); MOONLINE_JOBS sets the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-windows
deps=$out/deps
jobs=${MOONLINE_JOBS:-$(nproc)}
run_tests=0
[ "${1:-}" = --test ] && run_tests=1

scripts/install-deps.sh windows

# -- 2. SDL2 and libpng, static, for Windows --------------------------------
# shellcheck source=lib/debian-sources.sh
. scripts/lib/debian-sources.sh

toolchain=$root/cmake/toolchains/mingw-w64-x86_64.cmake
cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps"
       -DCMAKE_PREFIX_PATH="$deps")

# The licences of SDL2 and libpng, for the players' zip: each as its Debian
# source states it.
keep_licences() {
  mkdir -p "$deps/licenses"
  cp "$1/debian/copyright" "$deps/licenses/libpng.txt"
  cp "$2/debian/copyright" "$deps/licenses/SDL2.txt"
}

build_deps() {
  local started=$SECONDS
  rm -rf "$out/src" "$deps"
  mkdir -p "$out/src"
  debian_sources_init "$out/apt"
  (cd "$out/src" && debian_source libpng1.6 && debian_source libsdl2)
  local png_src sdl_src
  png_src=$(find "$out/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
  sdl_src=$(find "$out/src" -maxdepth 1 -type d -name 'libsdl2-*' | head -n 1)

  cmake -S "$png_src" -B "$out/src/build-png" "${cross[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
    -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a
  cmake --build "$out/src/build-png" -j"$jobs"
  cmake --install "$out/src/build-png"

  cmake -S "$sdl_src" -B "$out/src/build-sdl" "${cross[@]}" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_STATIC_PIC=OFF
  cmake --build "$out/src/build-sdl" -j"$jobs"
  cmake --install "$out/src/build-sdl"

  keep_licences "$png_src" "$sdl_src"
  echo "$png_src $sdl_src" > "$deps/built"
  echo "build-windows: SDL2 and libpng built in $((SECONDS - started)) s"
}

[ -f "$deps/built" ] || build_deps
# Libraries built before their licences were kept: from their sources, if
# those are still there, else built anew.
if [ ! -f "$deps/licenses/SDL2.txt" ]; then
  read -r png_src sdl_src < "$deps/built" || true
  if [ -f "${png_src:-}/debian/copyright" ] && [ -f "${sdl_src:-}/debian/copyright" ]; then
    keep_licences "$png_src" "$sdl_src"
  else
    build_deps
  fi
fi

# -- 3. The assets, painted by the native asset maker -----------------------
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j"$jobs" --target moonline_data moonline

# -- 4. moonline.exe and its tests ------------------------------------------
cmake -S . -B "$out/game" -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_PREFIX_PATH="$deps" -DMOONLINE_HOST_BUILD="$root/build" -DMOONLINE_WINDOWS_DEP_LICENSES="$deps/licenses" \
  -DMOONLINE_TESTS=ON -DMOONLINE_BENCH=OFF -DMOONLINE_WERROR="${MOONLINE_WERROR:-OFF}"
cmake --build "$out/game" -j"$jobs"
cmake --build "$out/game" --target moonline_windows_zip
version=$(sed -n 's/^project(moonline VERSION \([^ ]*\).*/\1/p' CMakeLists.txt)
echo "build-windows: $out/game/moonline.exe and $out/game/moonline-$version-windows.zip"

if [ "$run_tests" -eq 1 ]; then
  ctest --test-dir "$out/game" --output-on-failure -j"$jobs" --timeout 600
fi
