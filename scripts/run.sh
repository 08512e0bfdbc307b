#!/usr/bin/env bash
# Installs what is missing, builds the show and the data kit, makes the
# default data set and runs the show.  Extra arguments go to demo.  Where no
# display is available (neither DISPLAY nor WAYLAND_DISPLAY is set), the
# whole show is rendered with its music to out/show.mp4 instead.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target demo datakit
build/datakit make --force out/data-set >/dev/null  # quick, and always the kit's current set
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/demo -C out/data-set "$@"
fi
video="$PWD/out/show.mp4"
echo "run: no display here, so the show goes to a video file instead: $video"
build/demo -C out/data-set --headless --video-out "$video" "$@"
echo "run: the show with its music is in $video"
echo "run: play it with 'ffplay $video' (or mpv, vlc), or copy it to a machine with a display"
