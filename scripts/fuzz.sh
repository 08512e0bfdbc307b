#!/usr/bin/env bash
# Runs one fuzzer for a given time, for longer campaigns than the test
# command's short run:  scripts/fuzz.sh TARGET SECONDS
# TARGET is fuzz_pcx, fuzz_flc or fuzz_asc.  Starts from the repository's
# corpus (fuzz/corpus/NAME) and keeps what it finds in build-fuzz/corpus-NAME;
# a crash is saved in build-fuzz/ and ends the run with a non-zero code.  To
# add what it found to the repository's corpus, minimised:
#   build-fuzz/TARGET -merge=1 fuzz/corpus/NAME build-fuzz/corpus-NAME
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 2 ]; then
  echo "usage: scripts/fuzz.sh TARGET SECONDS" >&2
  exit 2
fi
target=$1 seconds=$2
name=${target#fuzz_}
if [ ! -f "fuzz/$target.cpp" ]; then
  echo "fuzz.sh: no fuzzer $target (there are: $(cd fuzz && ls fuzz_*.cpp | sed 's/\.cpp//' | tr '\n' ' '))" >&2
  exit 2
fi
# The longest input each reader is fed: larger than any seed, small enough
# that every input stays quick.
case "$name" in
  pcx) max_len=16384 ;;
  flc) max_len=16384 ;;
  *) max_len=8192 ;;
esac
cmake --preset fuzz >/dev/null
cmake --build build-fuzz -j"$(nproc)" --target "$target" >/dev/null
corpus="$PWD/build-fuzz/corpus-$name"
mkdir -p "$corpus"
exec build-fuzz/"$target" -max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 \
  -artifact_prefix="$PWD/build-fuzz/$name-" -print_final_stats=1 "$corpus" "$PWD/fuzz/corpus/$name"
