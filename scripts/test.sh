#!/usr/bin/env bash
# Installs what is missing, builds the show, and runs the whole test suite:
# the unit and end-to-end tests, the web page in a real browser, the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded
# tests under ThreadSanitizer, and a short run of each fuzzer.
# Every stage is named as it starts; the summary at the end gives each
# stage's time.  A stage that cannot run (the browser's toolchain not
# installable) fails the suite: nothing is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
NAME=test
source scripts/lib.sh
# Jobs started in the background are stopped when the suite ends early.
background=()
trap 'for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done; step_summary' EXIT
jobs=$(nproc)
step "installing what is missing (scripts/bootstrap.sh --web)"
# The browser's toolchain too: the suite runs the web page's tests.
if ! bash scripts/bootstrap.sh --web; then
  echo "test: the packages could not be installed (apt's error above); the suite cannot run" >&2
  exit 1
fi

step "formatting"
# The formatter's settings are the format: a file that differs fails here.
git ls-files '*.cpp' '*.h' '*.c' | xargs clang-format --dry-run -Werror
echo "formatting: every source file as .clang-format has it"

# Warnings are errors in every preset, so that a warning never lands.  Debug
# information is line tables only: enough for every sanitizer report and
# gdb's backtraces, and the trees build in two thirds of the time.
lines="-O2 -g1 -DNDEBUG"
flags=("-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$lines" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$lines")
# Many end-to-end tests wait on a real clock (a window, a terminal, a
# browser): twice as many tests as cores keeps the cores busy meanwhile (at
# most 16, so that a large machine does not starve the real-time ones).
tests=$((jobs * 2))
[ "$tests" -le 16 ] || tests=16

step "build (the default tree, build/)"
cmake --preset default "${flags[@]}" >/dev/null
cmake --build --preset default -j"$jobs"
step "tests (the default tree)"
(cd build && ctest --no-tests=error --output-on-failure -j"$tests" --timeout 600)

# Waits for a job started in the background; on failure shows its log and stops.
finish() {
  local pid=$1 log=$2 what=$3
  wait_saying "waiting for $what" "$pid"
  if ! wait "$pid"; then
    cat "$log"
    echo "$what: failed"
    exit 1
  fi
  tail -n 3 "$log"
}

step "the web page: build (scripts/web.sh), then its tests in headless Chromium beside the sanitizer build"
bash scripts/web.sh | tail -n 1
python3 tests/web/test_page.py out/web build/demo >build/web-tests.log 2>&1 &
web_tests=$!
background+=("$web_tests")

step "build under AddressSanitizer and UndefinedBehaviorSanitizer (build-asan/)"
cmake --preset asan "${flags[@]}" >/dev/null
cmake --build --preset asan -j"$jobs"
step "the web page's tests (started beside the build above)"
finish "$web_tests" build/web-tests.log "the web page's tests"
step "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# Every test but the whole-show runs, and beside them the whole show once
# against its golden log.
export ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/tests/lsan.supp"
(cd build-asan && ctest --no-tests=error --output-on-failure --timeout 900 \
  -R 'Show\.RunsItsWholeCourseAndMatchesTheGoldenLog') >build-asan/golden-run.log 2>&1 &
golden_run=$!
background+=("$golden_run")
(cd build-asan && ctest --no-tests=error --output-on-failure -j"$tests" --timeout 900 -LE '^(golden|keys)$')
step "the whole show under the sanitizers (started beside the tests above)"
finish "$golden_run" build-asan/golden-run.log "the whole show under the sanitizers"
unset ASAN_OPTIONS LSAN_OPTIONS

# The fuzzers run for a fixed time on whatever the thread sanitizer's build
# leaves them; the threaded tests then run alone, on a quiet machine.
step "fuzzing, 30 s each, beside the thread sanitizer's build (build-fuzz/, build-tsan/)"
cmake --preset fuzz >/dev/null
fuzzers=()
for source in fuzz/*.cpp; do fuzzers+=("$(basename "$source" .cpp)"); done
cmake --build build-fuzz -j"$jobs" --target "${fuzzers[@]}"
pids=()
for name in "${fuzzers[@]}"; do
  # Starts from the repository's corpus; new finds go to the build tree only.
  corpus="$PWD/build-fuzz/corpus-$name"
  mkdir -p "$corpus"
  build-fuzz/"$name" -max_total_time=30 -max_len=16384 -rss_limit_mb=2048 -artifact_prefix="$PWD/build-fuzz/$name-" \
    "$corpus" "$PWD/fuzz/corpus/${name#fuzz_}" >"build-fuzz/$name.log" 2>&1 &
  pids+=($!)
  background+=($!)
done

cmake --preset tsan "${flags[@]}" >/dev/null
cmake --build --preset tsan -j"$jobs" --target test_platform test_window demo datakit
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzzer ${fuzzers[$i]} failed (a crash, or it could not run):"; tail -n 40 "build-fuzz/${fuzzers[$i]}.log"; failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzzers: ${#fuzzers[@]} ran 30 s each without a crash"

step "threaded tests under ThreadSanitizer (with a virtual display for the window's threads)"
tsan="halt_on_error=1 exitcode=66 suppressions=$PWD/tests/tsan.supp"
(cd build-tsan && TSAN_OPTIONS="$tsan" xvfb-run -a -s "-screen 0 1024x768x24 -noreset" \
  ctest --no-tests=error --output-on-failure --timeout 600 -L platform)
(cd build-tsan && TSAN_OPTIONS="$tsan" \
  ctest --no-tests=error --output-on-failure -j"$tests" --timeout 600 -R '^Window\.')

