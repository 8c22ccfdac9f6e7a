#!/usr/bin/env bash
# Builds Moonline and runs every test: installs what is missing, then the
# unit, game and real-window tests in build/, the same suite again built with
# AddressSanitizer and UndefinedBehaviorSanitizer in build-sanitize/, the
# code that starts threads under ThreadSanitizer in build-tsan/,
# bounded fuzzing runs of the image loader, of the drawing core against its
# model, of the music and of the replay in build-fuzz/,
# the suite once more built as a player's Release build in build-release/,
# the Windows build in build-windows/ with its tests under Wine, and the
# browser build in build-web/ with its tests in Chromium, Firefox ESR and WebKitGTK.
# Warnings are fatal in all but the Release build (MOONLINE_WERROR). Ends
# with one line, "tests: N passed, M failed", and fails when anything did.
#
# MOONLINE_FUZZ_SECONDS sets the length of the fuzzing runs (default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
fuzz_seconds=${MOONLINE_FUZZ_SECONDS:-60}

passed=0
failed=0
# What failed, a line each, named again just before the last line: the end
# of a long run's output is what is read first.
failures=()
summary() {
  if [ "${#failures[@]}" -gt 0 ]; then
    echo "what failed:"
    printf '  %s\n' "${failures[@]}"
  fi
  echo "tests: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# One failure that is not a test of ctest's: told on stderr and named again
# at the end.
fail() {
  echo "$1" >&2
  failures+=("$1")
  failed=$((failed + 1))
}

if ! scripts/install-deps.sh test; then
  fail "install-deps: the packages the tests need are not all there"
  summary || exit 1
fi

# Adds ctest's count of a run to the totals: its "X tests failed out of Y"
# line, or one failure when there is none (ctest broke, or found no tests).
count_ctest() {
  local name=$1 log=$2 line
  line=$(grep -Eo '[0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
  if [ -z "$line" ]; then
    fail "$name: ctest gave no result"
    return
  fi
  local failing total test
  read -r failing _ _ _ _ total <<<"$line"
  passed=$((passed + total - failing))
  failed=$((failed + failing))
  # ctest names each failed test after "The following tests FAILED:".
  while read -r test; do
    failures+=("$name: $test")
  done < <(sed -n '/^The following tests FAILED:/,/^[^[:space:]]/s/^[[:space:]]\+[0-9]\+ - //p' "$log")
}

# One stage: configure and build all of dir (a broken build counts as one
# failure), then run its whole ctest suite, with the variables in stage_env
# set and the tests that ctest_exclude names left out.
# Usage: build_and_test name dir cmake-option...
stage_env=()
ctest_exclude=()
build_and_test() {
  local name=$1 dir=$2
  shift 2
  echo "== $name: building in $dir"
  if ! cmake -S . -B "$dir" "$@" || ! cmake --build "$dir" -j"$jobs"; then
    fail "$name: the build failed"
    return
  fi
  echo "== $name: running the tests"
  # A test that hangs is cut off rather than holding the whole run.
  env "${stage_env[@]}" ctest --test-dir "$dir" --output-on-failure -j"$jobs" --timeout 900 \
    "${ctest_exclude[@]}" 2>&1 | tee "$dir/ctest.log" || true
  count_ctest "$name" "$dir/ctest.log"
}

# 1. The ordinary build, as the game ships.
build_and_test "tests" build \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOONLINE_WERROR=ON -DMOONLINE_TESTS=ON -DMOONLINE_BENCH=ON

# 2. The whole suite again under AddressSanitizer, LeakSanitizer and
# UndefinedBehaviorSanitizer; the benchmarks are left out (they are no tests).
# Every process under ctest gets a no-op dlclose preloaded, so that the leak
# check at exit still sees the libraries a run unloaded (Mesa's GL driver),
# see tests/sanitizer/; ASan then need not come first in the library list.
# Only the memcheck end-to-end test is left out: valgrind cannot run a
# program built with AddressSanitizer, whose leak check covers the same.
keep_loaded=$root/build-sanitize/keep_libraries_loaded.so
mkdir -p build-sanitize
if cc -shared -fPIC -O2 -Wall -Wextra -Werror -o "$keep_loaded" tests/sanitizer/keep_libraries_loaded.c; then
  stage_env=(
    "LD_PRELOAD=$keep_loaded"
    "ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
    "LSAN_OPTIONS=suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    # The sanitized game starts and draws several times slower: the
    # real-window tests' bounded waits get three times as long.
    "MOONLINE_E2E_WAIT_SCALE=3")
  ctest_exclude=(-E '^e2e\.memcheck$')
  build_and_test "sanitizers" build-sanitize \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOONLINE_SANITIZE=address,undefined -DMOONLINE_WERROR=ON \
    -DMOONLINE_TESTS=ON -DMOONLINE_BENCH=OFF
else
  fail "sanitizers: cannot build $keep_loaded"
fi

# 2b. The code that starts threads, under ThreadSanitizer: the unit tests
# whose code runs threads (the images decoded ahead, the audio opener and
# the audio callback, Log.txt from two threads, the Windows tune player's
# timer thread, the image fuzzer's replay through the images decoded ahead)
# and one short game in a real window (e2e.tune: the images ahead, the
# audio opener, the device's callback and the tune together). Only their
# targets are built. tests/sanitizer/tsan.supp names the libraries we do
# not build whose own synchronisation the sanitizer cannot see (libgomp
# under FluidSynth, Mesa's llvmpipe). Threads still running at an exit()
# are the design (no way out waits for one), so leaked threads are not
# reported; every data race is, and fails its test.
echo "== threads: building in build-tsan"
if cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOONLINE_SANITIZE=thread -DMOONLINE_WERROR=ON \
     -DMOONLINE_TESTS=ON -DMOONLINE_BENCH=OFF &&
   cmake --build build-tsan -j"$jobs" --target images_tests platform_tests music_start_tests \
     midi_timer_player_tests fuzz_png_replay moonline; then
  tsan_env=(
    "TSAN_OPTIONS=halt_on_error=1:report_thread_leaks=0:second_deadlock_stack=1:suppressions=$root/tests/sanitizer/tsan.supp"
    "MOONLINE_E2E_WAIT_SCALE=3")
  echo "== threads: running the tests"
  # The unit tests of the targets built (the others' are only placeholders
  # here), then the game. The one test whose watchdog times each of the
  # music's calls over every tune of the corpus is left to the other
  # stages: under the thread sanitizer the densest tunes take seconds of
  # the sanitizer's own work, which is no hang.
  env "${tsan_env[@]}" ctest --test-dir build-tsan --output-on-failure -j"$jobs" --timeout 900 \
    -E '^e2e\.|^install\.|_NOT_BUILT$|^MusicFileTest\.NoFileHoldsUpPlayOrHaltOrTheAudioThread$' 2>&1 |
    tee build-tsan/ctest.log || true
  count_ctest "threads" build-tsan/ctest.log
  env "${tsan_env[@]}" ctest --test-dir build-tsan --output-on-failure --timeout 900 \
    -R '^e2e\.tune$' 2>&1 | tee build-tsan/ctest-game.log || true
  count_ctest "threads (the game)" build-tsan/ctest-game.log
else
  fail "threads: the build failed"
fi

# 3. A bounded fuzzing run of the image loader, the drawing core, the music
# and the replay (tests/fuzz), built with clang and libFuzzer, side by side
# with a third of the cores each (the replay one job beside them), from our
# own seed corpora, PngSuite when it is there, and what earlier runs found
# (build-fuzz/corpus, midi-corpus, draw-corpus, replay-corpus). A crash, a
# wrong pixel, or a hang past -timeout, counts as a failure; its input is
# kept in build-fuzz/artifacts/ (or midi-artifacts/, draw-artifacts/,
# replay-artifacts/) and belongs in tests/fuzz/regressions/ (or
# midi_regressions/, draw_regressions/, replay_regressions/).
echo "== fuzzing: building in build-fuzz"
if cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMOONLINE_WERROR=ON \
     -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
     -DMOONLINE_FUZZ=ON -DMOONLINE_TESTS=OFF -DMOONLINE_BENCH=OFF &&
   cmake --build build-fuzz --target fuzz_png fuzz_midi fuzz_draw fuzz_replay -j"$jobs"; then
  rm -rf build-fuzz/seeds
  mkdir -p build-fuzz/seeds build-fuzz/corpus build-fuzz/artifacts build-fuzz/midi-corpus build-fuzz/midi-artifacts \
    build-fuzz/draw-corpus build-fuzz/draw-artifacts
  if [ -d ../shared/pngsuite ] &&
     ! python3 tests/fuzz/make_corpus.py pngsuite ../shared/pngsuite build-fuzz/seeds; then
    echo "fuzzing: no seeds from PngSuite; going on with our own" >&2
  fi
  fuzz_jobs=$(( jobs > 2 ? jobs / 3 : 1 ))
  # Each fuzzer runs fuzz_jobs jobs for the whole time, sharing its corpus;
  # each job logs to build-fuzz/fuzz-N.log or build-fuzz/midi/fuzz-N.log.
  echo "== fuzzing: $fuzz_seconds s, $fuzz_jobs jobs each for the image loader, the drawing core and the music, one for the replay"
  rm -rf build-fuzz/fuzz-*.log build-fuzz/midi build-fuzz/draw
  mkdir -p build-fuzz/midi build-fuzz/draw
  (cd build-fuzz && ./tests/fuzz/fuzz_png -jobs="$fuzz_jobs" -workers="$fuzz_jobs" \
      -max_total_time="$fuzz_seconds" -max_len=16384 -timeout=30 -rss_limit_mb=2560 \
      -dict="$root/tests/fuzz/png.dict" -artifact_prefix=artifacts/ \
      corpus "$root/tests/fuzz/corpus" seeds > fuzz.log 2>&1) &
  png_fuzzer=$!
  # A tune that hangs the reader, the sequencer or the synth is a finding:
  # every input renders two seconds of sound, well inside -timeout.
  (cd build-fuzz/midi && ../tests/fuzz/fuzz_midi -jobs="$fuzz_jobs" -workers="$fuzz_jobs" \
      -max_total_time="$fuzz_seconds" -max_len=16384 -timeout=20 -rss_limit_mb=2560 \
      -dict="$root/tests/fuzz/midi.dict" -artifact_prefix=../midi-artifacts/ \
      ../midi-corpus "$root/tests/fuzz/midi_corpus" > fuzz.log 2>&1) &
  midi_fuzzer=$!
  # The drawing core against its plain model: every read compared.
  (cd build-fuzz/draw && ../tests/fuzz/fuzz_draw -jobs="$fuzz_jobs" -workers="$fuzz_jobs" \
      -max_total_time="$fuzz_seconds" -max_len=1024 -timeout=30 -rss_limit_mb=2560 \
      -artifact_prefix=../draw-artifacts/ \
      ../draw-corpus "$root/tests/fuzz/draw_corpus" > fuzz.log 2>&1) &
  draw_fuzzer=$!
  # The replay's reader and its check over the game: one job beside them (a
  # replay's play stays far inside -timeout: long ones are only read).
  rm -rf build-fuzz/replay && mkdir -p build-fuzz/replay build-fuzz/replay-corpus build-fuzz/replay-artifacts
  (cd build-fuzz/replay && ../tests/fuzz/fuzz_replay -jobs=1 -workers=1 \
      -max_total_time="$fuzz_seconds" -max_len=16384 -timeout=20 -rss_limit_mb=2560 \
      -dict="$root/tests/fuzz/replay.dict" -artifact_prefix=../replay-artifacts/ \
      ../replay-corpus "$root/tests/fuzz/replay_corpus" > fuzz.log 2>&1) &
  replay_fuzzer=$!
  for fuzzer in png midi draw replay; do
    case $fuzzer in
      png) pid=$png_fuzzer logs="build-fuzz/fuzz-*.log" found=build-fuzz/artifacts ;;
      midi) pid=$midi_fuzzer logs="build-fuzz/midi/fuzz-*.log" found=build-fuzz/midi-artifacts ;;
      draw) pid=$draw_fuzzer logs="build-fuzz/draw/fuzz-*.log" found=build-fuzz/draw-artifacts ;;
      replay) pid=$replay_fuzzer logs="build-fuzz/replay/fuzz-*.log" found=build-fuzz/replay-artifacts ;;
    esac
    if wait "$pid"; then
      passed=$((passed + 1))
    else
      fail "fuzzing: fuzz_$fuzzer failed; what broke it is in $found/"
      ls -l "$found" >&2 || true
      # shellcheck disable=SC2086
      grep -h -A3 "^fuzz_$fuzzer:\|ERROR:\|runtime error" $logs >&2 || true
    fi
    # shellcheck disable=SC2086
    tail -q -n 1 $logs 2>/dev/null || true
  done
else
  fail "fuzzing: the build failed"
fi

# 4. The whole suite built as a player or a distribution builds the game:
# Release (-O3), with the default options, so warnings stay warnings. GCC
# finds warnings at -O3 that it does not at -O2; this stage keeps the
# optimised build and the game it makes working.
stage_env=()
ctest_exclude=()
build_and_test "release" build-release -DCMAKE_BUILD_TYPE=Release -DMOONLINE_WERROR=OFF

# A cross build's stage: its script builds dir/game, then its ctest suite
# runs with any further ctest options given.
# Usage: cross_stage name dir script what-its-tests-run-in ctest-option...
cross_stage() {
  local name=$1 dir=$2 script=$3 where=$4
  shift 4
  echo "== $name: building in $dir"
  if ! MOONLINE_JOBS=$jobs MOONLINE_WERROR=ON "$script"; then
    fail "$name: the build failed"
    return
  fi
  echo "== $name: running the tests $where"
  ctest --test-dir "$dir/game" --output-on-failure -j"$jobs" --timeout 900 "$@" 2>&1 | tee "$dir/ctest.log" || true
  count_ctest "$name" "$dir/ctest.log"
}

# The tests of a ctest log that failed and then passed on their next run,
# each named on stderr: a second run must not hide a test that fails now
# and then for a reason of its own.
# Usage: report_retried name log
report_retried() {
  awk '/ Test +#[0-9]+: / {
         test = $0; sub(/.* Test +#[0-9]+: /, "", test); sub(/ .*/, "", test)
         if ($0 ~ / Passed /) passed[test] = 1; else failed[test] = 1
       }
       END { for (test in failed) if (test in passed) print test }' "$2" |
    while read -r test; do
      echo "$1: $test failed and passed on its second run (both runs are in $2)" >&2
    done
}

# 5. The Windows build (scripts/build-windows.sh): moonline.exe cross-built
# with mingw-w64 against static SDL2 and libpng (built once, kept in
# build-windows/deps), its unit tests and its real-window tests under Wine.
# Wine now and then fails to start a program at all (a test "fails" in 0.01 s
# with no output of its own): a failed test gets one more run, the log
# keeps both, and each test that needed it is named.
cross_stage windows build-windows scripts/build-windows.sh "under Wine" --repeat until-pass:2
report_retried windows build-windows/ctest.log

# 6. The browser build (scripts/build-web.sh): the game built with
# Emscripten against static zlib, libpng and SDL2 (built once, kept in
# build-web/deps), the page's folder, and its tests in headless Chromium,
# Firefox ESR and WebKitGTK. A browser's driver now and then loses its
# page on a busy machine (WebKitGTK's: "session deleted because of page
# crash or hang", "Could not parse script result"): as under Wine, a failed
# test gets one more run, the log keeps both, and each test that needed it
# is named.
cross_stage web build-web scripts/build-web.sh "in Chromium, Firefox ESR and WebKitGTK" --repeat until-pass:2
report_retried web build-web/ctest.log

summary
