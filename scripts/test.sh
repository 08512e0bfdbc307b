#!/usr/bin/env bash
# Installs what is missing, builds the show, and runs the whole test suite:
# the unit and end-to-end tests, the web page in a real browser, the same
# tests under AddressSanitizer and UndefinedBehaviorSanitizer, the threaded
# tests under ThreadSanitizer, and a short run of each fuzzer.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
bash scripts/bootstrap.sh

echo "== build"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEMO_TESTS=ON -DDEMO_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
echo "== tests"
(cd build && ctest --no-tests=error --output-on-failure -j"$jobs" --timeout 600)

echo "== the web page in headless Chromium"
if bash scripts/bootstrap.sh --web; then
  bash scripts/web.sh | tail -n 1
  python3 tests/web/test_page.py out/web build/demo
else
  echo "web: skipped, Emscripten and Chromium could not be installed"
fi

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEMO_SANITIZE=ON -DDEMO_TESTS=ON -DDEMO_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions="$PWD/../tests/lsan.supp" ctest --no-tests=error --output-on-failure -j"$jobs" --timeout 900 -LE golden)

echo "== threaded tests under ThreadSanitizer"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEMO_TSAN=ON -DDEMO_TESTS=ON -DDEMO_BENCH=OFF >/dev/null
cmake --build build-tsan -j"$jobs" --target test_platform
(cd build-tsan && TSAN_OPTIONS=halt_on_error=1 ctest --no-tests=error --output-on-failure -L platform --timeout 600)

echo "== fuzzing"
cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDEMO_FUZZ=ON -DDEMO_SANITIZE=ON -DDEMO_TESTS=OFF \
  -DDEMO_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
fuzzers=()
for source in fuzz/*.cpp; do fuzzers+=("$(basename "$source" .cpp)"); done
cmake --build build-fuzz -j"$jobs" --target "${fuzzers[@]}"
pids=()
for name in "${fuzzers[@]}"; do
  corpus="$PWD/build-fuzz/corpus-$name"
  mkdir -p "$corpus"
  build-fuzz/"$name" -max_total_time=30 -rss_limit_mb=2048 "$corpus" \
    >"build-fuzz/$name.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "fuzzer ${fuzzers[$i]} failed (a crash, or it could not run):"; tail -n 40 "build-fuzz/${fuzzers[$i]}.log"; failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1
echo "fuzzers: ${#fuzzers[@]} ran 30 s each without a crash"
