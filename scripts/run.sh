#!/usr/bin/env bash
# Installs what is missing, builds the show and the data kit, makes the
# default data set and runs the show.  Extra arguments go to demo.  Where no
# display is available (neither DISPLAY nor WAYLAND_DISPLAY is set), the
# whole show is rendered with its music to out/show.mp4 instead.
set -euo pipefail
cd "$(dirname "$0")/.."
NAME=run
source scripts/lib.sh
bash scripts/bootstrap.sh
echo "run: building the show and the data kit (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target demo datakit
echo "run: making the default data set (out/data-set/)"
# Quick, and always the kit's current set: made beside the old one, then put in its place.
rm -rf out/data-set.new
build/datakit make out/data-set.new >/dev/null
rm -rf out/data-set
mv out/data-set.new out/data-set
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/demo -C out/data-set "$@"
fi
video="$PWD/out/show.mp4"
echo "run: no display here, so the show goes to a video file instead: $video"
if [ -t 2 ]; then
  build/demo -C out/data-set --headless --video-out "$video" "$@"  # with its own progress bar
else
  busy "rendering the show to $video" build/demo -C out/data-set --headless --video-out "$video" "$@"
fi
echo "run: the show with its music is in $video"
echo "run: play it with 'ffplay $video' (or mpv, vlc), or copy it to a machine with a display"
