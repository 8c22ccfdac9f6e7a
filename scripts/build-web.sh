#!/usr/bin/env bash
# Builds Moonline for the browser: a folder of static files (the page, the
# game's .js and .wasm, the ten assets, the synth and its soundfont) that any
# web server can host, in build-web/site.
#
#   scripts/build-web.sh [--test]
#
# 1. Installs Emscripten, Chromium and the rest (scripts/install-deps.sh web:
#    as root with apt-get, otherwise it prints the sudo line).
# 2. Fetches the sources of zlib, libpng and SDL2 from Debian (apt-get
#    source, scripts/lib/debian-sources.sh) and builds them static for the web
#    into build-web/deps. Both are kept: later runs skip this step.
# 3. Installs the web synth (js-synthesizer, FluidSynth built for the web)
#    from the npm registry, as web/package-lock.json pins it, into
#    build-web/npm.
# 4. Paints the assets with the native asset maker (build/data), and builds
#    the native soundfont cutter that makes the page's soundfont.
# 5. Builds the game in build-web/game with cmake/toolchains/emscripten.cmake and
#    gathers the page's files into build-web/site.
# With --test it then runs the browser tests in headless Chromium (CTest).
# MOONLINE_WERROR=ON makes warnings in our own code fatal (the test command
# sets it); MOONLINE_JOBS sets the build's parallel jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build-web
deps=$out/deps
jobs=${MOONLINE_JOBS:-$(nproc)}
run_tests=0
[ "${1:-}" = --test ] && run_tests=1

scripts/install-deps.sh web

# Debian's Emscripten runs its JavaScript tools with the machine's node; a
# node from elsewhere than Debian does not look in Debian's module folder.
export NODE_PATH=${NODE_PATH:+$NODE_PATH:}/usr/share/nodejs
# -- 2. zlib, libpng and SDL2, static, for the web ---------------------------
# shellcheck source=lib/debian-sources.sh
. scripts/lib/debian-sources.sh

build_deps() {
  local started=$SECONDS
  rm -rf "$out/src" "$deps"
  mkdir -p "$out/src"
  debian_sources_init "$out/apt"
  (cd "$out/src" && debian_source zlib && debian_source libpng1.6 && debian_source libsdl2)
  local zlib_src png_src sdl_src
  zlib_src=$(find "$out/src" -maxdepth 1 -type d -name 'zlib-*' | head -n 1)
  png_src=$(find "$out/src" -maxdepth 1 -type d -name 'libpng1.6-*' | head -n 1)
  sdl_src=$(find "$out/src" -maxdepth 1 -type d -name 'libsdl2-*' | head -n 1)

  # zlib with its own configure script: Debian's tarball lacks a file that
  # zlib's CMake build wants.
  (cd "$zlib_src" && CFLAGS=-O2 emconfigure ./configure --static --prefix="$deps" &&
     emmake make -j"$jobs" libz.a && emmake make install)

  local web=(-DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$deps" -DCMAKE_PREFIX_PATH="$deps"
             -DCMAKE_FIND_ROOT_PATH="$deps")
  emcmake cmake -S "$png_src" -B "$out/src/build-png" "${web[@]}" \
    -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_FRAMEWORK=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_FILES=ON \
    -DZLIB_INCLUDE_DIR="$deps/include" -DZLIB_LIBRARY="$deps/lib/libz.a"
  cmake --build "$out/src/build-png" -j"$jobs"
  cmake --install "$out/src/build-png"

  # No threads: the page runs the game on the browser's main thread.
  emcmake cmake -S "$sdl_src" -B "$out/src/build-sdl" "${web[@]}" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_THREADS=OFF
  cmake --build "$out/src/build-sdl" -j"$jobs"
  cmake --install "$out/src/build-sdl"

  # Their licences, for the page's folder: each as its Debian source states it.
  mkdir -p "$deps/licenses"
  cp "$sdl_src/debian/copyright" "$deps/licenses/SDL2.txt"
  cp "$png_src/debian/copyright" "$deps/licenses/libpng.txt"
  cp "$zlib_src/debian/copyright" "$deps/licenses/zlib.txt"

  echo "$zlib_src $png_src $sdl_src" > "$deps/built"
  echo "build-web: zlib, libpng and SDL2 built in $((SECONDS - started)) s"
}

[ -f "$deps/built" ] || build_deps

# -- 3. The web synth, as web/package-lock.json pins it ----------------------
# npm ci checks each package against the lock file's integrity hash, and no
# package's install scripts run.
npm_dir=$out/npm
if ! cmp -s web/package-lock.json "$npm_dir/package-lock.json" || [ ! -d "$npm_dir/node_modules" ]; then
  rm -rf "$npm_dir"
  mkdir -p "$npm_dir"
  cp web/package.json web/package-lock.json web/.npmrc "$npm_dir/"
  (cd "$npm_dir" && npm ci --ignore-scripts --no-audit --no-fund)
fi

# -- 4. The assets, painted by the native asset maker -----------------------
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build build -j"$jobs" --target moonline_data moonline moonline_soundfont moonline_png_same

# -- 5. The game and the page's folder ---------------------------------------
# SDL2_DIR: our SDL2, not the one Emscripten's sysroot names, which would
# download it.
emcmake cmake -S . -B "$out/game" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/emscripten.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$deps" -DMOONLINE_HOST_BUILD="$root/build" \
  -DSDL2_DIR="$deps/lib/cmake/SDL2" -DMOONLINE_WEB_SITE="$out/site" -DMOONLINE_WEB_SYNTH="$npm_dir/node_modules/js-synthesizer" \
  -DMOONLINE_WEB_DEP_LICENSES="$deps/licenses" \
  -DMOONLINE_TESTS=ON -DMOONLINE_BENCH=OFF -DMOONLINE_WERROR="${MOONLINE_WERROR:-OFF}"
cmake --build "$out/game" -j"$jobs"
echo "build-web: the page is in $out/site (scripts/serve-web.sh serves it)"

if [ "$run_tests" -eq 1 ]; then
  ctest --test-dir "$out/game" --output-on-failure -j"$jobs" --timeout 600
fi
